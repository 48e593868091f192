// StatementEvaluation, FocusEvaluation, EvaluationProgress and
// ChildEvaluation: read-only views of one run's statements and foci.

#include <string>

#include "base/quoted_text.h"
#include "python/classes/evidence_atoms.h"
#include "python/classes/record_access.h"
#include "python/evidence_run/classes.h"
#include "python/evidence_run/records.h"
#include "python/frame/field_getters.h"

namespace vezuzo::python::evidence_run {
namespace {

using classes::with_record;
using frame::field_getter;
using frame::PyRef;
using frame::Result;
using base::quote_text;

// ---- StatementEvaluation ----

using StatementRecord = StatementEvaluationRecord;

// Finds the authored statement of a record, or null when the record has no schema or its id is
// past the end: with 3 statements, ids 0 to 2 are found and 3 gives null. The check must come
// before the subscript, which tests nothing itself. The pointer leads into the schema, so it is
// good only while that schema lives.
const algebra::Statement* authored_statement(const StatementRecord& r) {
  if (!r.source_schema || r.source_statement_id >= r.source_schema->statements.size()) return nullptr;
  return &r.source_schema->statements[r.source_statement_id];
}

// Looks the name up in the authored schema at each read instead of keeping it in the record. A
// statement that cannot be found gives None, not an error.
PyObject* statement_shape_name(PyObject* self, void*) {
  return with_record<StatementRecord>(self, [](StatementRecord& r) -> Result<PyRef> {
    const algebra::Statement* statement = authored_statement(r);
    if (!statement) return PyRef::borrow(Py_None);
    return frame::to_python(r.source_schema->shape_name(statement->shape));
  });
}

// Builds a new target object at each read, so two reads give equal content but not the same
// object. Callers should not compare selectors with `is`. As with the shape name, a statement that
// cannot be found gives None.
PyObject* statement_selector(PyObject* self, void*) {
  return with_record<StatementRecord>(self, [](StatementRecord& r) -> Result<PyRef> {
    const algebra::Statement* statement = authored_statement(r);
    if (!statement) return PyRef::borrow(Py_None);
    return frame::new_instance(classes::target_class, classes::target_view(*statement, *r.source_schema));
  });
}

// Gives the number of foci, not the foci, so the text stays short for a statement that selected
// thousands. A statement that selected nothing shows selected_foci=0.
PyObject* statement_repr(PyObject* self) {
  return with_record<StatementRecord>(self, [](StatementRecord& r) {
    return frame::to_python("StatementEvaluation(source_statement_id=" + std::to_string(r.source_statement_id) +
                            ", selected_foci=" + std::to_string(r.selected_foci.size()) + ")");
  });
}

// Source and normalised ids are two separate numberings, so they are exposed side by side and
// never converted here. Only source_statement_id may index the authored schema, as
// authored_statement does. shape_name and shape_iri share one function, so the two attributes
// cannot disagree.
PyGetSetDef statement_getters[] = {
    {"source_statement_id", field_getter<&StatementRecord::source_statement_id>, nullptr, nullptr, nullptr},
    {"normalized_statement_id", field_getter<&StatementRecord::normalized_statement_id>, nullptr, nullptr,
     nullptr},
    {"source_constraint_id", field_getter<&StatementRecord::source_constraint_id>, nullptr, nullptr, nullptr},
    {"normalized_constraint_id", field_getter<&StatementRecord::normalized_constraint_id>, nullptr, nullptr,
     nullptr},
    {"constraint_kind", field_getter<&StatementRecord::constraint_kind>, nullptr, nullptr, nullptr},
    {"constraint", field_getter<&StatementRecord::constraint>, nullptr, nullptr, nullptr},
    {"target", field_getter<&StatementRecord::target>, nullptr, nullptr, nullptr},
    {"shape_name", statement_shape_name, nullptr,
     "The IRI of the statement's source shape, when the shape is a named\n"
     "(non-blank) RDF node. `None` for anonymous shapes.",
     nullptr},
    {"selector", statement_selector, nullptr, nullptr, nullptr},
    {"shape_iri", statement_shape_name, nullptr,
     "The IRI of the shape this statement heads, or `None` when the shape came\n"
     "from a blank node. Use it to group a run by authored shape without\n"
     "re-validating; `EvidenceRun.covered_shapes()` lists the names in play.",
     nullptr},
    {"selected_foci", field_getter<&StatementRecord::selected_foci>, nullptr, nullptr, nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

const PyType_Slot statement_slots[] = {{Py_tp_repr, reinterpret_cast<void*>(&statement_repr)}};

// ---- FocusEvaluation ----

using FocusRecord = FocusEvaluationRecord;

// Gives whichever evidence the focus has, with failure looked at first. When there is no failure
// the satisfaction is converted as it stands, even if it is empty. It reads the same fields as the
// failure and satisfaction attributes, so it hands out what one of those would.
PyObject* focus_evidence(PyObject* self, void*) {
  return with_record<FocusRecord>(self, [](FocusRecord& r) {
    return frame::to_python(r.failure ? r.failure : r.satisfaction);
  });
}

// Not a plain field read: progress_of gets the whole record and supplies the object, so its errors
// surface when the attribute is read.
PyObject* focus_progress(PyObject* self, void*) {
  return with_record<FocusRecord>(self, [](FocusRecord& r) { return progress_of(r); });
}

// Names the focus and its status but leaves the evidence out, which can be a large tree.
PyObject* focus_repr(PyObject* self) {
  return with_record<FocusRecord>(self, [](FocusRecord& r) {
    return frame::to_python("FocusEvaluation(focus=" + quote_text(r.focus) + ", status=" + quote_text(r.status) +
                            ")");
  });
}

// A caller that cares about polarity reads satisfaction or failure; one that just wants the
// explanation reads evidence and need not test which of the two is set.
PyGetSetDef focus_getters[] = {
    {"focus", field_getter<&FocusRecord::focus>, nullptr, nullptr, nullptr},
    {"status", field_getter<&FocusRecord::status>, nullptr, nullptr, nullptr},
    {"satisfaction", field_getter<&FocusRecord::satisfaction>, nullptr, nullptr, nullptr},
    {"failure", field_getter<&FocusRecord::failure>, nullptr, nullptr, nullptr},
    {"evidence", focus_evidence, nullptr, nullptr, nullptr},
    {"progress", focus_progress, nullptr, nullptr, nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

const PyType_Slot focus_slots[] = {{Py_tp_repr, reinterpret_cast<void*>(&focus_repr)}};

// ---- EvaluationProgress ----

using ProgressRecord = EvaluationProgressRecord;

// Counts the children without listing them, so printing a progress object does not pull in their
// reprs.
PyObject* progress_repr(PyObject* self) {
  return with_record<ProgressRecord>(self, [](ProgressRecord& r) {
    return frame::to_python("EvaluationProgress(evaluated_children=" + std::to_string(r.evaluated_children.size()) +
                            ")");
  });
}

PyGetSetDef progress_getters[] = {
    {"evaluated_children", field_getter<&ProgressRecord::evaluated_children>, nullptr, nullptr, nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

const PyType_Slot progress_slots[] = {{Py_tp_repr, reinterpret_cast<void*>(&progress_repr)}};

// ---- ChildEvaluation (Python's default repr) ----

using ChildRecord = ChildEvaluationRecord;

// A child carries its constraint in both numberings, as a statement does. The two refs must be
// matched against the schema of their own kind.
PyGetSetDef child_getters[] = {
    {"source_constraint_ref", field_getter<&ChildRecord::source_constraint_ref>, nullptr, nullptr, nullptr},
    {"normalized_constraint_ref", field_getter<&ChildRecord::normalized_constraint_ref>, nullptr, nullptr,
     nullptr},
    {"status", field_getter<&ChildRecord::status>, nullptr, nullptr, nullptr},
    {"constraint_kind", field_getter<&ChildRecord::constraint_kind>, nullptr, nullptr, nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

}  // namespace

// This definition and the three after it provide what classes.h declares extern. They stand
// outside the unnamed namespace because other files must link to them, while the getters and
// tables they point to can stay private.
frame::ClassDef statement_evaluation_class = frame::ClassDef::of<StatementRecord>({
    .name = "StatementEvaluation",
    .doc = "One authored statement and every focus selected by it, including an empty\n"
           "list when target selection found nothing.",
    .slots = statement_slots,
    .getters = statement_getters,
});

frame::ClassDef focus_evaluation_class = frame::ClassDef::of<FocusRecord>({
    .name = "FocusEvaluation",
    .doc = "One selected `(authored statement, focus)` pair and exactly one evidence\n"
           "polarity.",
    .slots = focus_slots,
    .getters = focus_getters,
});

frame::ClassDef evaluation_progress_class = frame::ClassDef::of<ProgressRecord>({
    .name = "EvaluationProgress",
    .slots = progress_slots,
    .getters = progress_getters,
});

frame::ClassDef child_evaluation_class = frame::ClassDef::of<ChildRecord>({
    .name = "ChildEvaluation",
    .getters = child_getters,
});

}  // namespace vezuzo::python::evidence_run
