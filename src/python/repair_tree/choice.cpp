/*
 * Exposes a tree's decision points to Python as read-only Choice objects. new_choice copies one
 * ChoicePoint from the tree walk into a ChoiceRecord; the getters and repr then answer from that
 * copy alone, without going back to the tree.
 */
#include "python/classes/record_access.h"
#include "python/frame/field_getters.h"
#include "python/repair_tree/tree_records.h"

namespace vezuzo::python::repair_tree {
namespace {

using frame::field_getter;
using frame::PyRef;
using frame::Result;
using Record = ChoiceRecord;

PyObject* repr(PyObject* self) {
  return classes::with_record<Record>(self, [](Record& r) {
    // kind.number is used unchecked as an index into the enum's member names, so the record must
    // hold a number that choice_kind_enum lists.
    return frame::to_python("Choice(node_id=" + std::to_string(r.node_id) +
                            ", kind=" + std::string(classes::choice_kind_enum.members()[r.kind.number]) + ")");
  });
}

PyGetSetDef getters[] = {
    {"node_id", field_getter<&Record::node_id>, nullptr, nullptr, nullptr},
    {"kind", field_getter<&Record::kind>, nullptr, "Which kind of decision point (see [`ChoiceKind`]).", nullptr},
    {"branches", field_getter<&Record::branches>, nullptr, "Number of branches, for an `Any`.", nullptr},
    {"min", field_getter<&Record::min>, nullptr, "Minimum count, for a `Repeat`.", nullptr},
    {"max", field_getter<&Record::max>, nullptr, "Maximum count (`None` = unbounded), for a `Repeat`.", nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

const PyType_Slot slots[] = {{Py_tp_repr, reinterpret_cast<void*>(&repr)}};

}  // namespace

frame::ClassDef choice_class = frame::ClassDef::of<ChoiceRecord>({
    .name = "Choice",
    .doc = "An `Any`/`Repeat` decision point in a [`RepairTree`].",
    .slots = slots,
    .getters = getters,
});

Result<PyRef> new_choice(const ChoicePoint& choice) {
  Record record;
  record.branches = choice.branches;
  record.min = choice.min;
  record.max = choice.max;
  record.node_id = choice.node_id;
  // Carries the kind over by its numeric value, with no mapping table: ChoicePoint's kinds and
  // choice_kind_enum's members must stay in the same order, or repr names the wrong kind.
  record.kind = classes::ChoiceKindField{static_cast<std::uint8_t>(choice.kind)};
  return frame::new_instance(choice_class, std::move(record));
}

}  // namespace vezuzo::python::repair_tree
