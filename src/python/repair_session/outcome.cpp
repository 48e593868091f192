/*
 * Builds the Python object that reports what a delta does to a set of violations.
 * new_repair_outcome derives the two flags from the lists and moves everything into a record; the
 * getters and repr then only read that record, so flags and lists agree for the object's life.
 */
#include "python/repair_session/outcome.h"

#include <string>
#include <utility>

#include "python/classes/record_access.h"
#include "python/frame/field_getters.h"
#include "python/repair_session/classes.h"

namespace vezuzo::python::repair_session {
namespace {

using Record = RepairOutcomeRecord;
using frame::field_getter;

const char* flag_text(bool flag) { return flag ? "true" : "false"; }

// Shows the lists by length only, so printing an outcome does not run the repr of each violation.
PyObject* repr(PyObject* self) {
  return classes::with_record<Record>(self, [](Record& r) {
    return frame::to_python(std::string("RepairOutcome(sound=") + flag_text(r.is_sound) +
                            ", progress=" + flag_text(r.is_progress) + ", fixed=" + std::to_string(r.fixed.size()) +
                            ", introduced=" + std::to_string(r.introduced.size()) +
                            ", remaining=" + std::to_string(r.remaining.size()) + ")");
  });
}

// The null in each setter place makes the attribute read-only from Python, and the last entry ends
// the table.
PyGetSetDef getters[] = {
    {"is_sound", field_getter<&Record::is_sound>, nullptr, "True when the delta introduces no violation.", nullptr},
    {"is_progress", field_getter<&Record::is_progress>, nullptr,
     "True when the delta is sound and fixes at least one violation.", nullptr},
    {"fixed", field_getter<&Record::fixed>, nullptr, "Pre-existing violations this `\xCE\x94G` removes.", nullptr},
    {"introduced", field_getter<&Record::introduced>, nullptr,
     "New violations this `\xCE\x94G` would cause (empty \xE2\x9F\xBA sound).", nullptr},
    {"remaining", field_getter<&Record::remaining>, nullptr, "Pre-existing violations left unaddressed.", nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

const PyType_Slot slots[] = {{Py_tp_repr, reinterpret_cast<void*>(&repr)}};

}  // namespace

frame::Result<frame::PyRef> new_repair_outcome(std::vector<frame::PyRef> fixed, std::vector<frame::PyRef> introduced,
                                               std::vector<frame::PyRef> remaining) {
  Record record;
  // Both flags must be computed before the moves below, since a moved-from list would look empty.
  // With two fixed and one introduced, both flags are false; with nothing fixed or introduced, the
  // outcome is sound but makes no progress.
  record.is_sound = introduced.empty();
  record.is_progress = introduced.empty() && !fixed.empty();
  record.fixed = std::move(fixed);
  record.introduced = std::move(introduced);
  record.remaining = std::move(remaining);
  return frame::new_instance(repair_outcome_class, std::move(record));
}

frame::ClassDef repair_outcome_class = frame::ClassDef::of<RepairOutcomeRecord>({
    .name = "RepairOutcome",
    .doc = "The gate's verdict on a `\xCE\x94G`: which violations it fixes, introduces, or leaves.",
    .slots = slots,
    .getters = getters,
});

}  // namespace vezuzo::python::repair_session
