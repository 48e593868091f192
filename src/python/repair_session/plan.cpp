/*
 * Lets Python code record choices for a repair tree and fold them into a concrete delta. The
 * RepairPlan methods go through plan_method, which binds arguments and borrows the plan
 * exclusively while one of its three maps, branches, counts or bindings, is changed.
 * instantiate_tree borrows the plan shared, folds it with the interpreter lock released, and
 * stores the edits and open ids in an Instantiated. Reading that object later needs neither the
 * plan nor the tree record, because it keeps the schema, graph and labels itself.
 */
#include "python/repair_session/plan.h"

#include <array>
#include <string>
#include <utility>

#include "python/classes/record_access.h"
#include "python/delta/repair_delta.h"
#include "python/delta/term_argument.h"
#include "python/frame/adapters.h"
#include "python/frame/arguments.h"
#include "python/frame/conversions.h"
#include "python/frame/field_getters.h"
#include "python/repair_session/classes.h"
#include "python/repair_tree/repair_tree.h"
#include "python/frame/shown_term.h"
#include "rdf/write/ntriples_writer.h"

namespace vezuzo::python::repair_session {
namespace {

using classes::with_record;
using frame::PyRef;
using frame::Result;

using frame::as_cfunction;

// ---- RepairPlan ----

const frame::ArgumentSpec kNewPlan{"__new__", "RepairPlan", {}, 0};
// The order of names here is the order of the slots that the method body reads by index, so the
// two must change together.
constexpr const char* kChooseParams[] = {"node_id", "branch_index"};
const frame::ArgumentSpec kChoose{"choose", "RepairPlan", kChooseParams, 2};
constexpr const char* kCountParams[] = {"node_id", "n"};
const frame::ArgumentSpec kCount{"count", "RepairPlan", kCountParams, 2};
constexpr const char* kBindParams[] = {"hole_id", "value"};
const frame::ArgumentSpec kBind{"bind", "RepairPlan", kBindParams, 2};
constexpr const char* kClearParams[] = {"id"};
const frame::ArgumentSpec kClear{"clear", "RepairPlan", kClearParams, 1};

PyObject* new_plan(PyTypeObject* type, PyObject* args, PyObject* kwargs) {
  return frame::object_frame([&]() -> Result<PyRef> {
    // Binding against an empty parameter list is what turns away arguments given to RepairPlan().
    PY_TRY(frame::bind_arguments(kNewPlan, args, kwargs, {}));
    return frame::allocate_instance<RepairPlanRecord>(type, RepairPlanRecord{});
  });
}

// A plan method: arguments bound, the plan borrowed exclusively, then `body`
// converts the arguments and changes the plan only once all are valid.
template <std::size_t N, class Body>
PyObject* plan_method(const frame::ArgumentSpec& spec, PyObject* self, PyObject* args, PyObject* kwargs,
                      Body&& body) {
  return frame::object_frame([&]() -> Result<PyRef> {
    // N must match the number of names in spec, as each name has one slot. The braces start every
    // slot at null.
    std::array<PyObject*, N> slots{};
    PY_TRY(frame::bind_arguments(spec, args, kwargs, slots));
    // The borrow lasts until the body has finished. While instantiate_tree holds its shared borrow
    // with the lock released, another thread's call fails here instead of changing the maps under
    // the fold.
    PY_ASSIGN_OR_RETURN(frame::Borrow borrow,
                        frame::Borrow::exclusive(frame::borrow_flag_of<RepairPlanRecord>(self)));
    PY_TRY(body(frame::record_of<RepairPlanRecord>(self).plan, slots));
    return PyRef::borrow(Py_None);
  });
}

PyObject* choose(PyObject* self, PyObject* args, PyObject* kwargs) {
  return plan_method<2>(kChoose, self, args, kwargs, [](repair::RepairPlan& plan, auto& s) -> frame::Status {
    PY_ASSIGN_OR_RETURN(std::uint32_t node, frame::u32_argument("node_id", s[0]));
    PY_ASSIGN_OR_RETURN(std::uint64_t branch, frame::u64_argument("branch_index", s[1]));
    // A second choice for the same node replaces the first: choose(3, 0) then choose(3, 2) leaves
    // branch 2. Nothing here checks that the node or the branch exists, since a plan does not know
    // its tree.
    plan.branches[node] = branch;
    return frame::Unit{};
  });
}

PyObject* count(PyObject* self, PyObject* args, PyObject* kwargs) {
  return plan_method<2>(kCount, self, args, kwargs, [](repair::RepairPlan& plan, auto& s) -> frame::Status {
    PY_ASSIGN_OR_RETURN(std::uint32_t node, frame::u32_argument("node_id", s[0]));
    // Any count is kept; instantiate checks it against the node and the limit.
    PY_ASSIGN_OR_RETURN(std::uint64_t n, frame::u64_argument("n", s[1]));
    // A count of 0 is stored as an entry, which is not the same as having no entry; clear is what
    // removes it.
    plan.counts[node] = n;
    return frame::Unit{};
  });
}

PyObject* bind(PyObject* self, PyObject* args, PyObject* kwargs) {
  return plan_method<2>(kBind, self, args, kwargs, [](repair::RepairPlan& plan, auto& s) -> frame::Status {
    PY_ASSIGN_OR_RETURN(std::uint32_t hole, frame::u32_argument("hole_id", s[0]));
    PY_ASSIGN_OR_RETURN(rdf::Term term, delta::term_argument("value", s[1]));
    // Replaces an earlier binding of the hole. The term was parsed above, so text that fails to
    // parse leaves the old binding in place.
    plan.bindings.insert_or_assign(hole, std::move(term));
    return frame::Unit{};
  });
}

PyObject* clear(PyObject* self, PyObject* args, PyObject* kwargs) {
  return plan_method<1>(kClear, self, args, kwargs, [](repair::RepairPlan& plan, auto& s) -> frame::Status {
    PY_ASSIGN_OR_RETURN(std::uint32_t id, frame::u32_argument("id", s[0]));
    // The id is removed from all three maps, as the caller does not say which kind it is. Erasing
    // an absent key does nothing, so clearing an unknown id succeeds; after choose(4, 1) and
    // count(4, 2), clear(4) drops both.
    plan.branches.erase(id);
    plan.counts.erase(id);
    plan.bindings.erase(id);
    return frame::Unit{};
  });
}

// Gives the number of entries in each map, not the choices themselves.
PyObject* plan_repr(PyObject* self) {
  return with_record<RepairPlanRecord>(self, [](RepairPlanRecord& r) {
    return frame::to_python("RepairPlan(branches=" + std::to_string(r.plan.branches.size()) +
                            ", counts=" + std::to_string(r.plan.counts.size()) +
                            ", bindings=" + std::to_string(r.plan.bindings.size()) + ")");
  });
}

// In each text, the part up to the "--" line is the signature Python's help shows; its parameter
// names repeat those of the matching spec and must stay equal to them.
PyMethodDef plan_methods[] = {
    {"choose", as_cfunction(choose), METH_VARARGS | METH_KEYWORDS,
     "choose($self, node_id, branch_index)\n--\n\nTake child `branch_index` at the `Any` node `node_id`."},
    {"count", as_cfunction(count), METH_VARARGS | METH_KEYWORDS,
     "count($self, node_id, n)\n--\n\nMaterialize `n` instances at the `Repeat` node `node_id`."},
    {"bind", as_cfunction(bind), METH_VARARGS | METH_KEYWORDS,
     "bind($self, hole_id, value)\n--\n\nBind hole `hole_id` to `value` (N-Triples term syntax)."},
    {"clear", as_cfunction(clear), METH_VARARGS | METH_KEYWORDS,
     "clear($self, id)\n--\n\nDrop any choice/binding for an id (hole binding and node choice alike)."},
    {nullptr, nullptr, 0, nullptr},
};

const PyType_Slot plan_slots[] = {{Py_tp_repr, reinterpret_cast<void*>(&plan_repr)}};

// ---- Instantiated ----

// A bound edit whose terms form no triple: the plan asked for something no
// graph can hold, so the delta would silently lack it.
std::string invalid_edit_text(const repair::InvalidEdit& edit) {
  // For an add at node 7 the text starts "repair node 7 cannot add the triple", then gives the
  // three terms and the reason.
  return "repair node " + std::to_string(edit.node) + " cannot " +
         (edit.op == repair::EditOp::Add ? "add" : "delete") + " the triple " +
         frame::shown_term(edit.subject) + " " + frame::shown_term(edit.predicate) + " " +
         frame::shown_term(edit.object) + ": " + edit.reason;
}

PyObject* delta_getter(PyObject* self, void*) {
  return with_record<InstantiatedRecord>(self, [](InstantiatedRecord& r) {
    // The edits are copied, not moved, so the record stays whole and the property can be read
    // again.
    return delta::new_repair_delta(vezuzo::session::RepairDelta{r.add, r.remove});
  });
}

PyObject* open_holes_getter(PyObject* self, void*) {
  return with_record<InstantiatedRecord>(self, [](InstantiatedRecord& r) -> Result<PyRef> {
    // Holes compute their candidates later, so each gets the schema and graph the tree was made
    // with, and the tree's label counter for the blank nodes it may mint.
    return repair_tree::new_hole_list(r.open_holes, r.schema, r.graph, r.labels);
  });
}

PyObject* is_complete_getter(PyObject* self, void*) {
  return with_record<InstantiatedRecord>(self, [](InstantiatedRecord& r) {
    // Both lists count: with no open hole but one undecided node the result is False, since that
    // choice may still add edits.
    return frame::to_python(r.open_holes.empty() && r.open_choices.empty());
  });
}

PyObject* instantiated_repr(PyObject* self) {
  return with_record<InstantiatedRecord>(self, [](InstantiatedRecord& r) {
    return frame::to_python("Instantiated(add=" + std::to_string(r.add.size()) +
                            ", delete=" + std::to_string(r.remove.size()) +
                            ", open_holes=" + std::to_string(r.open_holes.size()) +
                            ", open_choices=" + std::to_string(r.open_choices.size()) + ")");
  });
}

// open_choices is a plain field and uses the generic getter; the others are worked out from the
// record on each read.
PyGetSetDef instantiated_getters[] = {
    {"delta", delta_getter, nullptr, "The concrete graph delta resolved so far.", nullptr},
    {"open_holes", open_holes_getter, nullptr,
     "Holes still needing a binding, as `Hole` objects (with live `candidates`).", nullptr},
    {"open_choices", frame::field_getter<&InstantiatedRecord::open_choices>, nullptr,
     "`Any`/`Repeat` node ids still needing a choice.", nullptr},
    {"is_complete", is_complete_getter, nullptr,
     "True when nothing is open: the plan fully determines the delta.", nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

const PyType_Slot instantiated_slots[] = {{Py_tp_repr, reinterpret_cast<void*>(&instantiated_repr)}};

}  // namespace

// The caller passes the parameter name so that a wrong type is reported under the name its own
// user typed.
frame::Result<frame::ClassArgument<RepairPlanRecord>> plan_argument(std::string_view name, PyObject* slot) {
  return frame::class_argument<RepairPlanRecord>(name, slot, repair_plan_class);
}

frame::Result<frame::PyRef> instantiate_tree(const repair_tree::RepairTreeRecord& tree, PyObject* plan) {
  PY_ASSIGN_OR_RETURN(frame::ClassArgument<RepairPlanRecord> held, plan_argument("plan", plan));
  // Large counts make long folds; the shared borrow keeps the plan fixed
  // while the lock is released.
  base::Result<repair::Instantiated> folded = frame::without_lock(
      [&] { return repair::instantiate_repair_tree(tree.tree, held.record->plan); });
  // The lock is held again from here on, which building the exception needs.
  if (!folded.ok()) return frame::CallError::value_error(folded.error().message);
  repair::Instantiated& done = folded.value();
  // One impossible edit fails the whole call, even when the other edits are valid, and only the
  // first is described.
  if (!done.invalid_edits.empty()) return frame::CallError::value_error(invalid_edit_text(done.invalid_edits.front()));
  // The fold's results are moved because done is not used again. The schema, graph and labels are
  // copied from the tree, which is const and can be instantiated again with another plan.
  return frame::new_instance(instantiated_class,
                             InstantiatedRecord{std::move(done.add), std::move(done.remove),
                                                std::move(done.open_holes), std::move(done.open_choices), tree.schema,
                                                tree.graph, tree.labels});
}

// The methods change the instance in place and return None, so calls cannot be chained.
frame::ClassDef repair_plan_class = frame::ClassDef::of<RepairPlanRecord>({
    .name = "RepairPlan",
    .doc = "RepairPlan()\n--\n\n"
           "A driver's choices over a `RepairTree`: `Any` branches, `Repeat` counts and\n"
           "hole bindings, keyed by node and hole id so that they stay valid for the\n"
           "same tree.",
    .slots = plan_slots,
    .methods = plan_methods,
    .constructor = &new_plan,
});

// No constructor is named, unlike RepairPlan; instances are made in instantiate_tree, after a fold
// without invalid edits.
frame::ClassDef instantiated_class = frame::ClassDef::of<InstantiatedRecord>({
    .name = "Instantiated",
    .doc = "The result of folding a plan into a tree: the `\xCE\x94G` plus what is still open.",
    .slots = instantiated_slots,
    .getters = instantiated_getters,
});

}  // namespace vezuzo::python::repair_session
