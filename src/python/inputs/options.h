#pragma once
// The option texts of the validation calls. graph_mode is compared exactly;
// on_unsupported and minimum_severity after lowering ASCII A-Z only. Errors
// quote the caller's text unchanged:
// "unknown graph_mode {}; expected 'data', 'union', or 'union-all'",
// "unknown on_unsupported {}; expected 'ignore' or 'error'",
// "unknown minimum_severity {}; expected 'info', 'warning', or 'violation'".

#include <cstdint>
#include <string_view>

#include "algebra/severity.h"
#include "base/result.h"
#include "engine/rules/fixpoint.h"
#include "engine/session/graph_mode.h"

namespace vezuzo::python::inputs {

using GraphMode = ::vezuzo::session::GraphMode;
enum class UnsupportedPolicy : std::uint8_t { Ignore = 0, Error = 1 };

// What an evaluation session is opened with.
struct SessionOptions {
  bool run_infer = true;
  UnsupportedPolicy on_unsupported = UnsupportedPolicy::Ignore;
  GraphMode graph_mode = GraphMode::Union;
  rules::InferenceLimits inference_limits;
};

base::Result<GraphMode> parse_graph_mode(std::string_view text);
// "ignore" or "lenient"; "error" or "strict".
base::Result<UnsupportedPolicy> parse_on_unsupported(std::string_view text);
// Info, Warning or Violation; never a custom severity.
base::Result<algebra::Severity> parse_minimum_severity(std::string_view text);

}  // namespace vezuzo::python::inputs
