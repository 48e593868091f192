/*
 * Gives Python the Hole object: one open value in a repair, with the constraint that value has to
 * meet. new_hole fills a HoleRecord with the constraint, its rendered text and shares of the
 * schema, graph and label source, so a Hole goes on working after the tree it came from is gone.
 * sub_shapes and conforms_to_shapes both read the constraint through conformance_shapes, while
 * candidates searches the graph with the interpreter lock released.
 */
#include <array>

#include "algebra/render/description.h"
#include "engine/repair/hole_candidates.h"
#include "base/quoted_text.h"
#include "python/classes/record_access.h"
#include "python/frame/arguments.h"
#include "python/frame/conversions.h"
#include "python/frame/field_getters.h"
#include "python/repair_tree/tree_records.h"
#include "python/frame/shown_term.h"
#include "rdf/write/ntriples_writer.h"

namespace vezuzo::python::repair_tree {
namespace {

using classes::with_record;
using frame::field_getter;
using frame::PyRef;
using frame::Result;
using Record = HoleRecord;

using frame::as_cfunction;

// The sub-shape ids a conformance hole asks its value to conform to.
std::vector<algebra::ShapeId> conformance_shapes(const repair::HoleConstraint& constraint) {
  // ConformsTo 7 gives [7], ConformsToAll [7, 9] gives [7, 9], and other constraints give an empty
  // list, so callers loop over the result without testing the kind.
  if (const auto* one = std::get_if<repair::hole::ConformsTo>(&constraint.value)) return {one->shape};
  if (const auto* all = std::get_if<repair::hole::ConformsToAll>(&constraint.value)) return all->shapes;
  return {};
}

constexpr const char* kCandidatesParams[] = {"limit"};
const frame::ArgumentSpec kCandidates{"candidates", "Hole", kCandidatesParams, 0};

PyObject* candidates(PyObject* self, PyObject* args, PyObject* kwargs) {
  return with_record<Record>(self, [&](Record& hole) -> Result<PyRef> {
    std::array<PyObject*, 1> s{};
    PY_TRY(frame::bind_arguments(kCandidates, args, kwargs, s));
    // An omitted limit leaves its slot null and this default stands. A passed None is not null, so
    // it goes to u64_argument like other values, whereas RepairTree.origins reads None as omitted.
    std::uint64_t limit = repair::kDefaultCandidateLimit;
    if (s[0]) {
      PY_ASSIGN_OR_RETURN(limit, frame::u64_argument("limit", s[0]));
    }
    // Search and rendering to text both run here on C++ data, since Python objects must not be
    // touched without the lock. The strings become Python objects only after without_lock has
    // returned.
    std::vector<std::string> texts = frame::without_lock([&] {
      // Used when the graph handle is null, so hole_candidates still gets a valid, empty graph.
      static const rdf::Graph kNoGraph;
      const rdf::Graph& graph = hole.graph ? *hole.graph : kNoGraph;
      std::vector<std::string> found;
      // A fresh node is named by its session's counter, after every node it holds.
      std::vector<rdf::Term> terms =
          labels::in_scope(hole.labels, [&] { return repair::hole_candidates(hole.constraint, graph, limit); });
      for (const rdf::Term& term : terms) {
        found.push_back(frame::shown_term(term));
      }
      return found;
    });
    return frame::to_python(texts);
  });
}

PyObject* sub_shapes(PyObject* self, PyObject*) {
  return with_record<Record>(self, [](Record& hole) -> Result<PyRef> {
    std::vector<algebra::ShapeId> ids = conformance_shapes(hole.constraint);
    // PyList_New leaves its slots null until PyList_SetItem fills them, so the list must not reach
    // Python code before the loop ends. On an early error return, dropping the list releases the
    // items set so far and skips the null slots.
    PY_ASSIGN_OR_RETURN(PyRef list, frame::checked(PyList_New(static_cast<Py_ssize_t>(ids.size()))));
    for (std::size_t i = 0; i < ids.size(); ++i) {
      PY_ASSIGN_OR_RETURN(PyRef id, frame::to_python(ids[i]));
      PY_ASSIGN_OR_RETURN(PyRef text, frame::to_python(algebra::describe_shape(hole.schema->arena, ids[i],
                                                                               hole.schema->prefixes)));
      // PyTuple_Pack takes its own references, so id and text still release theirs at the end of
      // each pass.
      PY_ASSIGN_OR_RETURN(PyRef pair, frame::checked(PyTuple_Pack(2, id.get(), text.get())));
      PyList_SetItem(list.get(), static_cast<Py_ssize_t>(i), pair.release());  // steals
    }
    return list;
  });
}

PyObject* conforms_to(PyObject* self, void*) {
  return with_record<Record>(self, [](Record& hole) -> Result<PyRef> {
    // Answers for the single-shape kind alone: ConformsToAll gives None here even when it lists
    // just one shape, so code that wants every obligation reads conforms_to_shapes.
    if (const auto* one = std::get_if<repair::hole::ConformsTo>(&hole.constraint.value)) {
      return frame::to_python(one->shape);
    }
    return PyRef::borrow(Py_None);
  });
}

PyObject* conforms_to_shapes(PyObject* self, void*) {
  return with_record<Record>(self, [](Record& hole) { return frame::to_python(conformance_shapes(hole.constraint)); });
}

PyObject* repr(PyObject* self) {
  return with_record<Record>(self, [](Record& hole) {
    return frame::to_python("Hole(id=" + std::to_string(hole.id) +
                            ", constraint=" + base::quote_text(hole.constraint_text) + ")");
  });
}

// The limit=64 in the signature is only text for Python's help; the value used is
// kDefaultCandidateLimit, so the two have to change together.
PyMethodDef methods[] = {
    {"candidates", as_cfunction(candidates), METH_VARARGS | METH_KEYWORDS,
     "candidates($self, limit=64)\n--\n\n"
     "Up to `limit` values for this hole, reuse first: nodes already in the data\n"
     "graph, then one fresh blank node where a new node is acceptable (the cut to\n"
     "`limit` comes last, so a small limit can drop it). Each is an N-Triples term\n"
     "text that `RepairPlan.bind(hole.id, value)` accepts as it is."},
    {"sub_shapes", sub_shapes, METH_NOARGS,
     "sub_shapes($self)\n--\n\n"
     "The shapes a conformance hole's value must conform to, as (id, description)\n"
     "pairs, so a driver can read and recursively build every obligation on the\n"
     "value; each id is accepted by `RepairSession.repair_node_against` and\n"
     "`describe_shape`. Empty for other holes."},
    {nullptr, nullptr, 0, nullptr},
};

PyGetSetDef getters[] = {
    {"id", field_getter<&Record::id>, nullptr, nullptr, nullptr},
    {"constraint", field_getter<&Record::constraint_text>, nullptr,
     "The constraint fully rendered: every sub-shape inlined, no id pointers.", nullptr},
    {"conforms_to", conforms_to, nullptr, nullptr, nullptr},
    {"conforms_to_shapes", conforms_to_shapes, nullptr, nullptr, nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

const PyType_Slot slots[] = {{Py_tp_repr, reinterpret_cast<void*>(&repr)}};

}  // namespace

frame::ClassDef hole_class = frame::ClassDef::of<HoleRecord>({
    .name = "Hole",
    .doc = "A typed hole a driver must bind. `candidates()` enumerates reuse-first options\n"
           "from the data graph.",
    .slots = slots,
    .methods = methods,
    .getters = getters,
});

Result<PyRef> new_hole(const repair::Hole& hole, const SchemaHandle& schema, const GraphHandle& graph,
                       const labels::Shared& labels) {
  Record record;
  record.id = hole.id;
  record.constraint = hole.constraint;
  // Rendered once, so the constraint getter and repr return a stored string. This dereferences
  // schema, as sub_shapes does later, so that handle must not be null; graph may be.
  record.constraint_text = render_hole_constraint(hole.constraint, *schema);
  record.schema = schema;
  record.graph = graph;
  record.labels = labels;
  return frame::new_instance(hole_class, std::move(record));
}

Result<PyRef> new_hole_list(const std::vector<repair::Hole>& holes, const SchemaHandle& schema,
                            const GraphHandle& graph, const labels::Shared& labels) {
  PY_ASSIGN_OR_RETURN(PyRef list, frame::checked(PyList_New(static_cast<Py_ssize_t>(holes.size()))));
  for (std::size_t i = 0; i < holes.size(); ++i) {
    PY_ASSIGN_OR_RETURN(PyRef item, new_hole(holes[i], schema, graph, labels));
    PyList_SetItem(list.get(), static_cast<Py_ssize_t>(i), item.release());  // steals
  }
  return list;
}

}  // namespace vezuzo::python::repair_tree
