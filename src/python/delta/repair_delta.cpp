/*
 * Moves triple deltas between C++ and Python: N-Triples text or a ready C++ delta goes in, tuples
 * of term strings come out. The static constructor parses its two texts with
 * parse_ntriples_triples and hands the result to new_repair_delta, which also serves C++ callers
 * that already hold a delta. The getters build new Python lists from the stored triples at each
 * read, so editing such a list leaves the delta as it was. delta_argument goes the other way and
 * gives C++ code the record inside a Python object.
 */
#include "python/delta/repair_delta.h"

#include <array>

#include "python/classes/record_access.h"
#include "rdf/read/ntriples_lines.h"
#include "python/frame/arguments.h"
#include "python/frame/conversions.h"
#include "python/frame/field_getters.h"
#include "python/frame/shown_term.h"
#include "rdf/write/ntriples_writer.h"

namespace vezuzo::python::delta {
namespace {

using classes::with_record;
using frame::PyRef;
using frame::Result;

// Goes through void (*)() because compilers warn about a direct cast between function types with
// different parameters. The cast hides the real signature, so the METH_ flags in the table must
// match it.
template <class F>
PyCFunction as_cfunction(F f) {
  return reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(f));
}

// Empty text counts as white space too, since find_first_not_of gives npos for it. A text such as
// "# note" does not, and goes on to the reader.
bool is_white_space_only(std::string_view text) {
  return text.find_first_not_of(" \t\r\n") == std::string_view::npos;
}

// PyTuple_Pack takes its own references to the three strings, so the PyRefs here still release
// theirs on return. A failed conversion returns before a tuple exists.
Result<PyRef> triple_tuple(const rdf::Triple& triple) {
  PY_ASSIGN_OR_RETURN(PyRef subject, frame::to_python(frame::shown_term(triple.subject)));
  PY_ASSIGN_OR_RETURN(PyRef predicate, frame::to_python(frame::shown_term(triple.predicate)));
  PY_ASSIGN_OR_RETURN(PyRef object, frame::to_python(frame::shown_term(triple.object)));
  return frame::checked(PyTuple_Pack(3, subject.get(), predicate.get(), object.get()));
}

// The list is made at full length with null slots, then filled by index. If a triple fails to
// convert, the early return drops the half-filled list, which Python's list destructor accepts.
Result<PyRef> triple_list(const std::vector<rdf::Triple>& triples) {
  PY_ASSIGN_OR_RETURN(PyRef list, frame::checked(PyList_New(static_cast<Py_ssize_t>(triples.size()))));
  for (std::size_t i = 0; i < triples.size(); ++i) {
    PY_ASSIGN_OR_RETURN(PyRef item, triple_tuple(triples[i]));
    // SetItem takes over the reference, hence release(): with get() the item would be released
    // twice.
    PyList_SetItem(list.get(), static_cast<Py_ssize_t>(i), item.release());  // steals
  }
  return list;
}

constexpr const char* kFromNtriplesParams[] = {"add", "delete"};
const frame::ArgumentSpec kFromNtriples{"from_ntriples", "RepairDelta", kFromNtriplesParams, 0};

PyObject* from_ntriples(PyObject*, PyObject* args, PyObject* kwargs) {
  return frame::object_frame([&]() -> Result<PyRef> {
    // Null slots stand for omitted arguments, which the "" defaults below turn into empty sides.
    std::array<PyObject*, 2> s{};
    PY_TRY(frame::bind_arguments(kFromNtriples, args, kwargs, s));
    PY_ASSIGN_OR_RETURN(std::string add_text, frame::text_argument("add", s[0], ""));
    PY_ASSIGN_OR_RETURN(std::string delete_text, frame::text_argument("delete", s[1], ""));
    session::RepairDelta delta;
    // Additions are parsed first, so when both texts are malformed the error reports the one in
    // add. No object is made until both have parsed.
    PY_ASSIGN_OR_RETURN(delta.add, parse_ntriples_triples(add_text));
    PY_ASSIGN_OR_RETURN(delta.remove, parse_ntriples_triples(delete_text));
    return new_repair_delta(std::move(delta));
  });
}

PyObject* add_getter(PyObject* self, void*) {
  return with_record<RepairDeltaRecord>(self, [](RepairDeltaRecord& r) { return triple_list(r.delta.add); });
}

PyObject* delete_getter(PyObject* self, void*) {
  return with_record<RepairDeltaRecord>(self, [](RepairDeltaRecord& r) { return triple_list(r.delta.remove); });
}

// True only when both sides are empty; a delta that just deletes is not empty.
PyObject* is_empty_getter(PyObject* self, void*) {
  return with_record<RepairDeltaRecord>(self, [](RepairDeltaRecord& r) {
    return frame::to_python(r.delta.add.empty() && r.delta.remove.empty());
  });
}

// Shows counts, not triples: two additions and one deletion give RepairDelta(add=2, delete=1).
PyObject* repr(PyObject* self) {
  return with_record<RepairDeltaRecord>(self, [](RepairDeltaRecord& r) {
    return frame::to_python("RepairDelta(add=" + std::to_string(r.delta.add.size()) +
                            ", delete=" + std::to_string(r.delta.remove.size()) + ")");
  });
}

// METH_STATIC makes Python pass null as the first argument, which from_ntriples leaves unnamed.
// The all-null entry ends the table.
PyMethodDef methods[] = {
    {"from_ntriples", as_cfunction(from_ntriples), METH_VARARGS | METH_KEYWORDS | METH_STATIC,
     "from_ntriples(add=\"\", delete=\"\")\n--\n\n"
     "Build a delta directly from triples in N-Triples syntax, for a driver that\n"
     "authors a subgraph patch by hand rather than binding a single hole. The\n"
     "result gates and applies through the same path as a synthesized delta."},
    {nullptr, nullptr, 0, nullptr},
};

PyGetSetDef getters[] = {
    {"add", add_getter, nullptr, "Triples to add, as `(subject, predicate, object)` N-Triples-string tuples.",
     nullptr},
    {"delete", delete_getter, nullptr, "Triples to delete, as `(subject, predicate, object)` tuples.", nullptr},
    {"is_empty", is_empty_getter, nullptr, nullptr, nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

const PyType_Slot slots[] = {{Py_tp_repr, reinterpret_cast<void*>(&repr)}};

}  // namespace

// A \x escape takes in every hex digit after it. The G can follow \x94 directly because it is not
// one; a letter from A to F there would change the byte.
frame::ClassDef repair_delta_class = frame::ClassDef::of<RepairDeltaRecord>({
    .name = "RepairDelta",
    .doc = "A set of triple additions and deletions \xE2\x80\x94 the `\xCE\x94G` a driver gates and applies.",
    .slots = slots,
    .methods = methods,
    .getters = getters,
});

Result<PyRef> new_repair_delta(session::RepairDelta delta) {
  return frame::new_instance(repair_delta_class, RepairDeltaRecord{std::move(delta)});
}

Result<frame::ClassArgument<RepairDeltaRecord>> delta_argument(std::string_view name, PyObject* slot) {
  return frame::class_argument<RepairDeltaRecord>(name, slot, repair_delta_class);
}

Result<std::vector<rdf::Triple>> parse_ntriples_triples(std::string_view text) {
  // Answered before the reader is called, so an omitted side of a delta never depends on how the
  // reader treats blank text.
  if (is_white_space_only(text)) return std::vector<rdf::Triple>{};
  base::Result<std::vector<rdf::Triple>> triples = rdf::read_ntriples_lines(text);
  if (triples.ok()) return std::move(triples).value();
  return frame::CallError::value_error("cannot parse N-Triples: " + triples.take_error().message);
}

}  // namespace vezuzo::python::delta
