#include "python/evidence_session/revalidation.h"

#include <optional>
#include <string>

#include "python/evidence_session/run_objects.h"
#include "python/evidence_session/session_record.h"
#include "python/frame/conversions.h"
#include "python/inputs/input_arguments.h"
#include "python/inputs/options.h"

namespace vezuzo::python::evidence_session {
namespace {

using frame::PyRef;
using frame::Result;

constexpr const char* kParams[] = {"delta", "infer", "entry_shape_names", "minimum_severity", "sort_results"};
const frame::ArgumentSpec kRevalidate{"revalidate", "EvidenceSession", kParams, 1};

Result<std::optional<bool>> optional_flag(std::string_view name, PyObject* slot) {
  if (!slot || slot == Py_None) return std::optional<bool>();
  PY_ASSIGN_OR_RETURN(bool flag, frame::flag_argument(name, slot, false));
  return std::optional<bool>(flag);
}

}  // namespace

PyObject* revalidate_method(PyObject* self, PyObject* args, PyObject* kwargs) {
  return session_call<5>(self, kRevalidate, args, kwargs, [](EvidenceSessionRecord& record, auto& s) -> Result<PyRef> {
    PY_ASSIGN_OR_RETURN(DeltaArgument delta, delta_of("delta", s[0]));
    PY_ASSIGN_OR_RETURN(std::optional<bool> infer, optional_flag("infer", s[1]));
    vezuzo::session::EvidenceRunOptions options;
    PY_ASSIGN_OR_RETURN(options.entry_shape_names, frame::text_sequence_argument("entry_shape_names", s[2]));
    PY_ASSIGN_OR_RETURN(std::string severity, frame::text_argument("minimum_severity", s[3], "info"));
    PY_ASSIGN_OR_RETURN(options.sort_results, frame::flag_argument("sort_results", s[4], true));
    PY_ASSIGN_OR_RETURN(options.minimum_severity, inputs::or_value_error(inputs::parse_minimum_severity(severity)));

    vezuzo::session::Opened opened =
        record.engine().revalidation_session(*delta.delta, infer.value_or(record.run_infer));
    if (!opened.ok()) {
      return frame::CallError::value_error(opened.error ? opened.error->text() : "session did not open");
    }
    vezuzo::session::EvaluationSession& patched = *opened.session;
    PY_ASSIGN_OR_RETURN(evidence::EvidenceRun run,
                        inputs::or_value_error(patched.run_evidence(options, /*with_progress=*/true)));
    return full_run_object(record, std::move(run), patched.evaluated_graph());
  });
}

}  // namespace vezuzo::python::evidence_session
