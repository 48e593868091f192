/*
 * Validates again over a graph changed by a delta and returns the result as an evidence run. The
 * arguments are converted first; then the record's engine opens a second session, the requested
 * entry names are checked against it, and the run is made there. A failure at one step ends the
 * call before the next.
 */
#include "python/evidence_session/revalidation.h"

#include <optional>

#include "python/delta/repair_delta.h"
#include "python/evidence_run/evidence_run.h"
#include "python/evidence_session/run_inputs.h"
#include "python/evidence_session/session_record.h"
#include "python/frame/conversions.h"
#include "python/inputs/input_arguments.h"

namespace vezuzo::python::evidence_session {
namespace {

using frame::PyRef;
using frame::Result;

constexpr const char* kParams[] = {"delta", "infer", "entry_shape_names", "minimum_severity", "sort_results"};
const frame::ArgumentSpec kRevalidate{"revalidate", "EvidenceSession", kParams, 1};

// Keeps an absent or None flag apart from False, so revalidate can fall back to run_infer: with
// run_infer true, None infers and False does not.
Result<std::optional<bool>> optional_flag(std::string_view name, PyObject* slot) {
  if (!slot || slot == Py_None) return std::optional<bool>();
  PY_ASSIGN_OR_RETURN(bool flag, frame::flag_argument(name, slot, false));
  return std::optional<bool>(flag);
}

Result<PyRef> revalidate(EvidenceSessionRecord& record, Slots<5>& s) {
  PY_ASSIGN_OR_RETURN(auto delta, delta::delta_argument("delta", s[0]));
  PY_ASSIGN_OR_RETURN(std::optional<bool> infer, optional_flag("infer", s[1]));
  PY_ASSIGN_OR_RETURN(vezuzo::session::EvidenceRunOptions options, evidence_run_options(s[2], s[3], s[4]));

  // A separate session over the patched graph; dropped when the run is made.
  vezuzo::session::Opened opened =
      record.engine().revalidation_session(delta.record->delta, infer.value_or(record.run_infer));
  if (!opened.ok()) {
    return frame::CallError::value_error(opened.error ? opened.error->text() : "session did not open");
  }
  vezuzo::session::EvaluationSession& patched = *opened.session;
  // Checked against the patched session's own preparation and before the run, so a rejected name
  // costs no evaluation.
  auto known = vezuzo::session::check_entry_names(*patched.preparation(), options.entry_shape_names);
  if (!known.ok()) return inputs::request_error(known.take_error());
  PY_ASSIGN_OR_RETURN(evidence::EvidenceRun run,
                      inputs::or_value_error(patched.run_evidence(options, /*with_progress=*/true)));
  // The sources take the patched graph, the one this run was evaluated on, alongside the original
  // record.
  return evidence_run::finish_evidence_run(run_sources(record, patched.evaluated_graph()), std::move(run));
}

}  // namespace

PyObject* revalidate_method(PyObject* self, PyObject* args, PyObject* kwargs) {
  return session_call<5>(self, kRevalidate, args, kwargs, revalidate);
}

}  // namespace vezuzo::python::evidence_session
