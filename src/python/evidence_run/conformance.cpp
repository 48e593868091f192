/*
 * Wraps the totals of a conformance pass and single selected pairs as Python objects, and unwraps
 * a pair when Python passes it back. new_conformance_run copies four values, so its object does
 * not depend on the engine's run afterwards. new_selected_pair takes over the whole pair, and
 * selected_pair_argument later returns a pointer to that same stored pair. Getters and reprs reach
 * their record through read().
 */
#include "python/evidence_run/conformance.h"

#include <string>
#include <utility>

#include "base/quoted_text.h"
#include "python/evidence_run/classes.h"
#include "python/frame/class_table.h"
#include "python/frame/field_getters.h"
#include "python/frame/shown_term.h"
#include "rdf/write/ntriples_writer.h"

namespace vezuzo::python::evidence_run {
namespace {

using frame::field_getter;
using frame::PyRef;
using frame::Result;

// Both classes are frozen: getters read the payload without a borrow.
template <class Record, class Fn>
PyObject* read(PyObject* self, Fn&& fn) {
  // Going without a borrow is sound only while no method writes to the record. A setter or other
  // mutating method added to either class would break that.
  return frame::object_frame([&]() -> Result<PyRef> { return fn(frame::record_of<Record>(self)); });
}

// Spelled in lower case, so the repr shows conforms=true where Python itself would print True.
const char* flag_text(bool flag) { return flag ? "true" : "false"; }

// ---- ConformanceRun ----

struct ConformanceRunRecord {
  // Has to stay true as long as read() and conformance_bool reach the record without a borrow.
  static constexpr bool kFrozen = true;
  // new_conformance_run fills these fields by position. The three counts share one type, so
  // swapping two of them here would still compile and would silently exchange the totals.
  std::uint64_t selected_pairs = 0;
  std::uint64_t passed = 0;
  std::uint64_t failed = 0;
  // Copied from the engine's run, not worked out here from failed == 0.
  bool conforms = true;
};

// A run with 5 pairs of which 2 failed, and conforms false, reads ConformanceRun(conforms=false,
// selected_pairs=5, passed=3, failed=2).
PyObject* conformance_repr(PyObject* self) {
  return read<ConformanceRunRecord>(self, [](const ConformanceRunRecord& r) {
    return frame::to_python("ConformanceRun(conforms=" + std::string(flag_text(r.conforms)) +
                            ", selected_pairs=" + std::to_string(r.selected_pairs) +
                            ", passed=" + std::to_string(r.passed) + ", failed=" + std::to_string(r.failed) + ")");
  });
}

// Backs bool(run). The slot's contract is 1 for true, 0 for false and -1 for a raised exception,
// hence the -1 given to value_frame. The answer follows the conforms flag, not the number of
// pairs.
int conformance_bool(PyObject* self) {
  return frame::value_frame<int>(-1, [self]() -> Result<int> {
    return frame::record_of<ConformanceRunRecord>(self).conforms ? 1 : 0;
  });
}

PyGetSetDef conformance_getters[] = {
    {"conforms", field_getter<&ConformanceRunRecord::conforms>, nullptr, "Whether every selected pair passed.",
     nullptr},
    {"selected_pairs", field_getter<&ConformanceRunRecord::selected_pairs>, nullptr,
     "Distinct normalized pairs target selection produced.", nullptr},
    {"passed", field_getter<&ConformanceRunRecord::passed>, nullptr, "Of those, how many held.", nullptr},
    {"failed", field_getter<&ConformanceRunRecord::failed>, nullptr,
     "Of those, how many did not. `find_failures` names them.", nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

const PyType_Slot conformance_slots[] = {
    {Py_tp_repr, reinterpret_cast<void*>(&conformance_repr)},
    {Py_nb_bool, reinterpret_cast<void*>(&conformance_bool)},
};

// ---- SelectedPair ----

struct SelectedPairRecord {
  static constexpr bool kFrozen = true;
  // Kept whole, not just the parts the getters show, so that explaining a pair later works on
  // exactly what the search found, session token included.
  vezuzo::session::SelectedPair pair;
};

// Shared by the focus getter and the repr, so both show the node in the same form.
std::string shown_focus_text(const SelectedPairRecord& r) {
  return frame::shown_term(r.pair.shown_focus());
}

PyObject* pair_focus(PyObject* self, void*) {
  return read<SelectedPairRecord>(self, [](const SelectedPairRecord& r) {
    return frame::to_python(shown_focus_text(r));
  });
}

// This number indexes the normalised schema. It must not be used to look up an authored statement;
// source_statements has the ids for that.
PyObject* pair_normalized_statement(PyObject* self, void*) {
  return read<SelectedPairRecord>(self, [](const SelectedPairRecord& r) {
    return frame::to_python(r.pair.normalized_statement);
  });
}

PyObject* pair_source_statements(PyObject* self, void*) {
  return read<SelectedPairRecord>(self, [](const SelectedPairRecord& r) {
    return frame::to_python(r.pair.source_statements);
  });
}

// Only the focus is quoted, as its text may itself hold spaces or punctuation when it is a
// literal. The authored statement ids are left out.
PyObject* pair_repr(PyObject* self) {
  return read<SelectedPairRecord>(self, [](const SelectedPairRecord& r) {
    return frame::to_python("SelectedPair(focus=" + base::quote_text(shown_focus_text(r)) +
                            ", normalized_statement=" + std::to_string(r.pair.normalized_statement) + ")");
  });
}

// The getters go through functions, not field_getter, because the values sit one level down,
// inside the record's pair.
PyGetSetDef pair_getters[] = {
    {"focus", pair_focus, nullptr, "The focus node, rendered.", nullptr},
    {"normalized_statement", pair_normalized_statement, nullptr,
     "Index of the *normalized* statement this pair was decided against.\n"
     "\n"
     "Deliberately not called `statement`: everywhere else in the evidence API\n"
     "a bare statement id is an *authored* one (`Failure.statement`,\n"
     "`failure_for(focus, statement=...)`, `StatementEvaluation.source_statement_id`).\n"
     "Evidence is materialized against the normalized statement, so this is a\n"
     "different numbering and the two must not be crossed. See\n"
     "`source_statements` for the authored ids.",
     nullptr},
    {"source_statements", pair_source_statements, nullptr,
     "The authored statements selected for this normalized request, in source\n"
     "order. More than one when an unscoped request was formed from statements\n"
     "merged by common-subexpression elimination; a scoped request retains\n"
     "only the statements the caller selected.",
     nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

const PyType_Slot pair_slots[] = {{Py_tp_repr, reinterpret_cast<void*>(&pair_repr)}};

}  // namespace

frame::ClassDef conformance_run_class = frame::ClassDef::of<ConformanceRunRecord>({
    .name = "ConformanceRun",
    .doc = "Conformance totals for one pass over a prepared snapshot: how many\n"
           "`(statement, focus)` pairs were selected and how they came out. No evidence\n"
           "is materialized, so this costs strictly less than a full run.\n"
           "\n"
           "The counts are over *normalized* statements, which is what makes the pass\n"
           "cheap — a merged statement is decided once. A run instead reports one focus\n"
           "row per *authored* statement, so its row count is the larger number whenever\n"
           "common-subexpression elimination merged anything. `selected_pairs` equals the\n"
           "distinct `(normalized_statement_id, focus)` pairs a run contains.",
    .slots = conformance_slots,
    .getters = conformance_getters,
});

frame::ClassDef selected_pair_class = frame::ClassDef::of<SelectedPairRecord>({
    .name = "SelectedPair",
    .doc = "A handle naming one selected `(statement, focus)` pair — what `find_failures`\n"
           "hands back and `explain` takes.",
    .slots = pair_slots,
    .getters = pair_getters,
});

Result<PyRef> new_conformance_run(const vezuzo::session::ConformanceRun& run) {
  return frame::new_instance(conformance_run_class,
                             ConformanceRunRecord{run.selected_pairs, run.passed, run.failed, run.conforms});
}

// Takes the pair by value and moves it on, so a caller that is done with its pair can move it in
// and avoid a copy of the texts and ids.
Result<PyRef> new_selected_pair(vezuzo::session::SelectedPair pair) {
  return frame::new_instance(selected_pair_class, SelectedPairRecord{std::move(pair)});
}

// The result points into the Python object's own record. The caller must hold a reference to that
// object for as long as it uses the pointer; in return nothing is copied, and the pair cannot
// change underneath because the class is frozen.
Result<const vezuzo::session::SelectedPair*> selected_pair_argument(std::string_view name, PyObject* object) {
  Result<PyObject*> pair = frame::downcast_class(object, selected_pair_class);
  // The downcast does not know which parameter it checks, so the name is added here.
  if (!pair.ok()) return frame::add_argument_note(name, pair.take_error());
  return &frame::record_of<SelectedPairRecord>(pair.value()).pair;
}

}  // namespace vezuzo::python::evidence_run
