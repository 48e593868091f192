/*
 * Lets Python look through the repair space of one failure and turn a plan for it into edits.
 * synthesize_repair_tree builds the tree from a witness with the lock released, and
 * new_repair_tree wraps it with the schema, graph and label source. holes and choices walk the
 * tree afresh on each call and make new objects, origins looks up a node's evidence, and
 * instantiate hands the tree and the plan to the repair session code.
 */
#include "python/repair_tree/repair_tree.h"

#include <array>

#include "engine/repair/synthesis.h"
#include "python/classes/record_access.h"
#include "python/frame/arguments.h"
#include "python/frame/conversions.h"
#include "python/repair_tree/tree_records.h"
#include "python/repair_tree/tree_text.h"

namespace vezuzo::python::repair_tree {
namespace {

using classes::with_record;
using frame::PyRef;
using frame::Result;
using Record = RepairTreeRecord;

using frame::as_cfunction;

// make runs with the lock held and returns a new reference or an error. The first error ends the
// loop and no partial list is returned; dropping the list releases the items already set, its
// unfilled slots being null.
template <class Item, class Make>
Result<PyRef> object_list(const std::vector<Item>& items, Make&& make) {
  PY_ASSIGN_OR_RETURN(PyRef list, frame::checked(PyList_New(static_cast<Py_ssize_t>(items.size()))));
  for (std::size_t i = 0; i < items.size(); ++i) {
    PY_ASSIGN_OR_RETURN(PyRef item, make(items[i]));
    PyList_SetItem(list.get(), static_cast<Py_ssize_t>(i), item.release());  // steals
  }
  return list;
}

PyObject* root_id(PyObject* self, void*) {
  return with_record<Record>(self, [](Record& r) { return frame::to_python(r.tree.root_id()); });
}

PyObject* is_blocked(PyObject* self, void*) {
  return with_record<Record>(self, [](Record& r) { return frame::to_python(r.tree.is_blocked()); });
}

constexpr const char* kOriginsParams[] = {"node_id"};
const frame::ArgumentSpec kOrigins{"origins", "RepairTree", kOriginsParams, 0};

PyObject* origins(PyObject* self, PyObject* args, PyObject* kwargs) {
  return with_record<Record>(self, [&](Record& r) -> Result<PyRef> {
    std::array<PyObject*, 1> s{};
    PY_TRY(frame::bind_arguments(kOrigins, args, kwargs, s));
    repair::NodeId id = r.tree.root_id();
    // An omitted argument (null slot) and None both keep the root id set above, so origins() and
    // origins(None) give the same list.
    if (s[0] && s[0] != Py_None) {
      PY_ASSIGN_OR_RETURN(id, frame::u32_argument("node_id", s[0]));
    }
    static const std::vector<repair::RepairOrigin> kNone;
    auto found = r.tree.origins.find(id);
    // With the named kNone in place of a temporary, both arms are lvalues, so the stored vector is
    // bound and not copied. An id with no entry gives an empty list, not an error.
    return object_list(found == r.tree.origins.end() ? kNone : found->second, new_repair_origin);
  });
}

PyObject* explain(PyObject* self, PyObject*) {
  return with_record<Record>(self, [](Record& r) {
    return frame::to_python(repair_tree_text(r.tree.root, *r.schema));
  });
}

PyObject* holes(PyObject* self, PyObject*) {
  return with_record<Record>(self, [](Record& r) {
    std::vector<repair::Hole> found;
    collect_holes(r.tree.root, found);
    // Each Hole takes its own shares of the schema, graph and labels, so it can outlive this
    // RepairTree.
    return new_hole_list(found, r.schema, r.graph, r.labels);
  });
}

PyObject* choices(PyObject* self, PyObject*) {
  return with_record<Record>(self, [](Record& r) {
    std::vector<ChoicePoint> found;
    collect_choices(r.tree.root, found);
    return object_list(found, new_choice);
  });
}

constexpr const char* kInstantiateParams[] = {"plan"};
const frame::ArgumentSpec kInstantiate{"instantiate", "RepairTree", kInstantiateParams, 1};

PyObject* instantiate(PyObject* self, PyObject* args, PyObject* kwargs) {
  return with_record<Record>(self, [&](Record& r) -> Result<PyRef> {
    std::array<PyObject*, 1> s{};
    PY_TRY(frame::bind_arguments(kInstantiate, args, kwargs, s));
    // The plan is passed on as it came, a borrowed reference of unknown type: instantiate_tree
    // does the type check and reports the TypeError.
    return repair_session::instantiate_tree(r, s[0]);
  });
}

PyObject* repr(PyObject* self) {
  return with_record<Record>(self, [](Record& r) {
    // Prints lower-case words, as in "RepairTree(root_id=0, blocked=false)", not Python's True and
    // False.
    return frame::to_python("RepairTree(root_id=" + std::to_string(r.tree.root_id()) +
                            ", blocked=" + (r.tree.is_blocked() ? "true" : "false") + ")");
  });
}

PyMethodDef methods[] = {
    {"origins", as_cfunction(origins), METH_VARARGS | METH_KEYWORDS,
     "origins($self, node_id=None)\n--\n\n"
     "The evidence occurrences that justified node `node_id` (the root when\n"
     "omitted or None); empty for an id the tree does not hold."},
    {"explain", explain, METH_NOARGS, "explain($self)\n--\n\nThe tree as indented text."},
    {"holes", holes, METH_NOARGS,
     "holes($self)\n--\n\n"
     "Every hole of the tree, each once, in walk order; a `Repeat` body's holes\n"
     "appear once (per-instance holes come with `instantiate`)."},
    {"choices", choices, METH_NOARGS,
     "choices($self)\n--\n\nEvery `Any` and `Repeat` decision point, in walk order."},
    {"instantiate", as_cfunction(instantiate), METH_VARARGS | METH_KEYWORDS,
     "instantiate($self, plan)\n--\n\n"
     "Fold a driver's `RepairPlan` into concrete edits, reporting what is still\n"
     "open. Pure: it never validates and never chooses."},
    {nullptr, nullptr, 0, nullptr},
};

PyGetSetDef getters[] = {
    {"root_id", root_id, nullptr, "Stable id of the root repair operator.", nullptr},
    {"is_blocked", is_blocked, nullptr,
     "True if no data repair is possible in scope (opaque SPARQL, identity, coinductive).", nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

const PyType_Slot slots[] = {{Py_tp_repr, reinterpret_cast<void*>(&repr)}};

}  // namespace

frame::ClassDef repair_tree_class = frame::ClassDef::of<RepairTreeRecord>({
    .name = "RepairTree",
    .doc = "The repair space for one violation: an AND/OR/Repeat tree with typed holes.",
    .slots = slots,
    .methods = methods,
    .getters = getters,
});

Result<PyRef> new_repair_tree(repair::RepairTree tree, SchemaHandle schema, GraphHandle graph,
                              labels::Shared labels) {
  return frame::new_instance(repair_tree_class,
                             Record{std::move(tree), std::move(schema), std::move(graph), std::move(labels)});
}

Result<PyRef> synthesize_repair_tree(const evidence::FocusFailure& witness, SchemaHandle schema,
                                     GraphHandle graph, labels::Shared labels) {
  // witness is read by reference while other Python threads may run, so the caller must keep it
  // alive and unchanged until this returns. schema is still in use here, which is why it is moved
  // only in the next statement.
  repair::RepairTree tree =
      frame::without_lock([&] { return repair::repair_tree_for_failure(witness, schema->arena); });
  return new_repair_tree(std::move(tree), std::move(schema), std::move(graph), std::move(labels));
}

Result<frame::ClassArgument<RepairTreeRecord>> repair_tree_argument(std::string_view name, PyObject* slot) {
  // The class and the record type have to belong together: the match against repair_tree_class is
  // what allows the slot to be read as a RepairTreeRecord.
  return frame::class_argument<RepairTreeRecord>(name, slot, repair_tree_class);
}

}  // namespace vezuzo::python::repair_tree
