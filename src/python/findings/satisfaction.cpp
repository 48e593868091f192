/*
 * Defines the Python class Satisfaction by plugging SatisfactionRecord into the shared finding
 * members. The FindingTraits specialization tells those members where the tree, schema and row
 * class are, and the tables below bind them to Python names. new_satisfaction is the builder: it
 * checks the schema and statement index that the getters later rely on, then fills the record and
 * wraps it. Queries about unmet counts and offending values get an empty list.
 */
#include <utility>

#include "base/result.h"
#include "python/findings/failure.h"
#include "python/findings/finding_members.h"
#include "python/findings/summary_rows.h"
#include "rdf/write/ntriples_writer.h"

namespace vezuzo::python::findings {

// Has to stand before the Members alias is used below, since that use instantiates the template
// with these traits.
template <>
struct FindingTraits<SatisfactionRecord> {
  static constexpr const char* kClassName = "Satisfaction";
  // A satisfaction keeps a single schema, so statement indexes and evidence prefixes are both
  // resolved against it.
  static const algebra::Schema& statement_schema(const SatisfactionRecord& r) { return *r.schema; }
  static const algebra::Schema& evidence_schema(const SatisfactionRecord& r) { return *r.schema; }
  static evidence::Evidence evidence_copy(const SatisfactionRecord& r) {
    // FocusSatisfaction wraps the tree in a member that is also called satisfaction, hence the
    // doubled name. The result is a passing Evidence returned by value, which the caller owns.
    return evidence::Evidence::pass(r.satisfaction.satisfaction);
  }
  // The reference points into the record and is valid only while the record lives.
  static const evidence::Satisfaction& tree(const SatisfactionRecord& r) { return r.satisfaction.satisfaction; }
  using Row = classes::SatAtomRecord;
  static void summary_rows(const SatisfactionRecord& r, std::vector<Row>& rows) {
    satisfaction_summary_rows(r.satisfaction.satisfaction, r.schema->prefixes, rows);
  }
  static frame::ClassDef& row_class() { return classes::sat_atom_class; }
};

namespace {

using frame::PyRef;
using frame::Result;
using Members = FindingMembers<SatisfactionRecord>;

// A satisfaction has no unmet count and no offending value.
PyObject* empty_projection(PyObject* self, PyObject*) {
  // The record is not read, but going through with_record gives these methods the same entry path
  // as the others.
  return classes::with_record<SatisfactionRecord>(self, [](SatisfactionRecord&) { return empty_list(); });
}

using frame::as_cfunction;

// constinit makes the compiler prove that the table is built at compile time, so it is ready
// before satisfaction_class is initialized. It is not const because CPython takes a mutable
// PyGetSetDef pointer. The designated initializers must follow the field order of GetterDocs.
constinit std::array<PyGetSetDef, Members::kGetterCount> getters = Members::getters({
    .statement = "Index of the authored statement the focus satisfied.",
    .statement_id = "Normalized/deduplicated statement identity.",
    .constraint_id = "Algebra arena id for the normalized top-level constraint (the same as\n"
                     "`normalized_constraint_id`).",
});

// CPython reads this table up to the null entry, so new methods go before it. In each doc, the
// part up to the "--" line becomes the text signature and the rest becomes __doc__.
// values_for_path needs as_cfunction because a function with a keywords parameter does not have
// the PyCFunction type.
PyMethodDef methods[] = {
    {"summary", Members::summary, METH_NOARGS,
     "summary($self)\n--\n\nOne `SatAtom` per matched value or value-type test that held."},
    {"explain", Members::explain, METH_NOARGS,
     "explain($self)\n--\n\nThe full satisfaction trace, rendered as indented text."},
    {"walk", Members::walk, METH_NOARGS,
     "walk($self)\n--\n\nEvery node of the evidence tree, parents before children."},
    {"supporting_triples", Members::supporting_triples, METH_NOARGS,
     "supporting_triples($self)\n--\n\nEvery graph triple that supports a matched value."},
    {"path_supports", Members::path_supports, METH_NOARGS,
     "path_supports($self)\n--\n\nEvery path support of the evidence tree."},
    {"matched_values", Members::matched_values, METH_NOARGS,
     "matched_values($self)\n--\n\nEvery value that qualified or passed its test along a counted path,\n"
     "each once, in traversal order."},
    {"values_for_path", as_cfunction(Members::values_for_path), METH_VARARGS | METH_KEYWORDS,
     "values_for_path($self, path)\n--\n\nThe matched values counted along `path`, in match order, each once.\n"
     "`path` is the rendered form (`ex:p`, `^ex:p`, `ex:a/ex:b`) or, for a single\n"
     "predicate step, its IRI with or without angle brackets. Empty when nothing\n"
     "was counted along `path`."},
    {"missing_obligations", empty_projection, METH_NOARGS,
     "missing_obligations($self)\n--\n\nAlways empty: a satisfaction has no unmet cardinality."},
    {"offending_values", empty_projection, METH_NOARGS,
     "offending_values($self)\n--\n\nAlways empty: nothing failed."},
    {"source_constraints", Members::source_constraints, METH_NOARGS,
     "source_constraints($self)\n--\n\nThe shape id of the satisfied statement, as a one-element list."},
    {"to_json", Members::to_json, METH_NOARGS, "to_json($self)\n--\n\nThe evidence JSON text of the whole tree."},
    {"to_dict", Members::to_dict, METH_NOARGS,
     "to_dict($self)\n--\n\nThe evidence JSON of the whole tree, as json.loads reads it."},
    {nullptr, nullptr, 0, nullptr},
};

const PyType_Slot slots[] = {{Py_tp_repr, reinterpret_cast<void*>(&Members::repr)}};

}  // namespace

// The definition points at the tables above instead of owning them, and CPython's descriptors go
// on using those entries, so the tables need static storage.
frame::ClassDef satisfaction_class = frame::ClassDef::of<SatisfactionRecord>({
    .name = "Satisfaction",
    .doc = "The satisfaction-side dual of the failure witness: why one focus node\n"
           "conforms to one statement, including the values matched along each path\n"
           "it tested.",
    .slots = slots,
    .methods = methods,
    .getters = getters.data(),
});

Result<PyRef> new_satisfaction(evidence::FocusSatisfaction satisfaction, FindingContext context,
                               SharedSchema schema) {
  // Must come before the next check, which dereferences the schema.
  VZ_CHECK(schema, "a Satisfaction holds its schema");
  // This is what lets selector, source_constraint_id and source_constraints use statement_of
  // without a null test. With three statements, 2 is accepted and 3 is refused.
  VZ_CHECK(satisfaction.statement < schema->statements.size(), "a Satisfaction's statement is in its schema");
  // The focus and statement are read here, before the next line moves the satisfaction away.
  auto record =
      record_from_context<SatisfactionRecord>(satisfaction.focus, satisfaction.statement, std::move(context));
  record.satisfaction = std::move(satisfaction);
  record.schema = std::move(schema);
  return frame::new_instance(satisfaction_class, std::move(record));
}

// The record type and the class object have to belong together: satisfaction_class was defined
// above with ClassDef::of<SatisfactionRecord>.
Result<frame::ClassArgument<SatisfactionRecord>> satisfaction_argument(std::string_view name, PyObject* object) {
  return frame::class_argument<SatisfactionRecord>(name, object, satisfaction_class);
}

}  // namespace vezuzo::python::findings
