#include "python/calls/call_arguments.h"

#include "python/frame/conversions.h"
#include "python/inputs/input_arguments.h"

namespace vezuzo::python::calls {

frame::Result<RawInput> raw_input(const char* bytes_name, PyObject* bytes, const char* path_name, PyObject* path,
                                  const char* format_name, PyObject* format) {
  RawInput raw;
  PY_ASSIGN_OR_RETURN(raw.bytes, inputs::bytes_argument(bytes_name, bytes));
  PY_ASSIGN_OR_RETURN(raw.path, inputs::path_argument(path_name, path));
  PY_ASSIGN_OR_RETURN(raw.format, frame::text_argument(format_name, format, "auto"));
  return raw;
}

frame::Result<inputs::InputSource> resolved(RawInput raw, const char* label) {
  return inputs::or_value_error(
      inputs::resolve_input_source(std::move(raw.bytes), std::move(raw.path), raw.format, label));
}

frame::Result<RunOptions> parse_run_options(RunOptionTexts texts) {
  RunOptions options;
  PY_ASSIGN_OR_RETURN(options.session.graph_mode, inputs::or_value_error(inputs::parse_graph_mode(texts.graph_mode)));
  PY_ASSIGN_OR_RETURN(options.validation.minimum_severity,
                      inputs::or_value_error(inputs::parse_minimum_severity(texts.minimum_severity)));
  PY_ASSIGN_OR_RETURN(inputs::UnsupportedPolicy policy,
                      inputs::or_value_error(inputs::parse_on_unsupported(texts.on_unsupported)));
  options.session.strict = policy == inputs::UnsupportedPolicy::Error;
  options.session.run_infer = texts.run_infer;
  options.validation.entry_shape_names = std::move(texts.entry_shape_names);
  options.validation.sort_results = texts.sort_results;
  return options;
}

}  // namespace vezuzo::python::calls
