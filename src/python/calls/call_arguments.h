#pragma once
// The arguments the validation entry points share, taken from bound slots
// (lock held) in parameter order, then checked in the order the calls
// report them: data input, shapes input (only when given), graph_mode,
// minimum_severity, on_unsupported.

#include <optional>
#include <span>
#include <string>

#include "engine/session/session.h"
#include "engine/session/validation_request.h"
#include "python/frame/call_error.h"
#include "python/inputs/graph_input.h"
#include "python/inputs/options.h"

namespace vezuzo::python::calls {

struct RawInput {
  std::optional<inputs::InputBytes> bytes;
  std::optional<std::string> path;
  std::string format;
};

frame::Result<RawInput> raw_input(const char* bytes_name, PyObject* bytes, const char* path_name, PyObject* path,
                                  const char* format_name, PyObject* format);

// A resolved input, or the ValueError of its check.
frame::Result<inputs::InputSource> resolved(RawInput raw, const char* label);

// The run options of a validation, parsed from their texts.
struct RunOptionTexts {
  std::string graph_mode;
  std::vector<std::string> entry_shape_names;
  bool run_infer = inputs::kDefaultRunInfer;
  std::string minimum_severity;
  bool sort_results = inputs::kDefaultSortResults;
  std::string on_unsupported;
};

using RunOptions = vezuzo::session::RequestOptions;

frame::Result<RunOptions> parse_run_options(RunOptionTexts texts);

// The texts of the six run-option slots, bound in this order: graph_mode,
// entry_shape_names, run_infer, minimum_severity, sort_results,
// on_unsupported (the calls that take them list them so).
frame::Result<RunOptionTexts> run_option_texts(std::span<PyObject* const, 6> slots);

// The rule limits a call may set, in this order after its other
// parameters: max_inference_passes and max_inferred_triples (integers of at
// least 1) and inference_time_limit (seconds, a number above 0); None or
// omitted keeps the engine's default. A limit out of range is a ValueError
// naming it and the value given.
// max_results: None (every result) or an int of at least 0; a negative one
// is the ValueError "max_results must be at least 0, not {n}".
frame::Result<std::optional<std::size_t>> max_results_argument(PyObject* slot);

// The documents of a call as the front door takes them; they read the
// inputs' bytes in place.
vezuzo::session::RequestSources request_sources(const inputs::InputSource& data,
                                                const std::optional<inputs::InputSource>& shapes,
                                                const std::optional<std::string>& base);

inline constexpr const char* kLimitParams[] = {"max_inference_passes", "max_inferred_triples",
                                               "inference_time_limit"};
frame::Result<rules::InferenceLimits> inference_limits(PyObject* passes, PyObject* triples, PyObject* seconds);

}  // namespace vezuzo::python::calls
