/*
 * Turns the option arguments of an evidence run from Python objects into the engine's options
 * struct. Conversion stops at the first argument that fails and hands its error back, so no
 * half-filled options reach a caller.
 */
#include "python/evidence_session/run_inputs.h"

#include <string>

#include "python/frame/conversions.h"
#include "python/inputs/input_arguments.h"
#include "python/inputs/options.h"

namespace vezuzo::python::evidence_session {

frame::Result<vezuzo::session::EvidenceRunOptions> evidence_run_options(PyObject* entry_shape_names,
                                                                        PyObject* minimum_severity,
                                                                        PyObject* sort_results) {
  vezuzo::session::EvidenceRunOptions options;
  PY_ASSIGN_OR_RETURN(options.entry_shape_names,
                      frame::text_sequence_argument("entry_shape_names", entry_shape_names));
  PY_ASSIGN_OR_RETURN(std::string severity,
                      frame::text_argument("minimum_severity", minimum_severity, inputs::kDefaultMinimumSeverity));
  PY_ASSIGN_OR_RETURN(options.sort_results,
                      frame::flag_argument("sort_results", sort_results, inputs::kDefaultSortResults));
  // Parsed after the sort_results conversion, so a call with both an unknown severity name and a
  // bad sort_results reports sort_results.
  PY_ASSIGN_OR_RETURN(options.minimum_severity, inputs::or_value_error(inputs::parse_minimum_severity(severity)));
  return options;
}

}  // namespace vezuzo::python::evidence_session
