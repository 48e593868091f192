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
#include "engine/session/session.h"
#include "engine/session/validation_request.h"

namespace vezuzo::python::inputs {

using GraphMode = ::vezuzo::session::GraphMode;
using SessionOptions = ::vezuzo::session::SessionOptions;
enum class UnsupportedPolicy : std::uint8_t { Ignore = 0, Error = 1 };

// The texts naming each option value (the first of its spellings).
std::string_view graph_mode_text(GraphMode mode);
std::string_view minimum_severity_text(const algebra::Severity& severity);
std::string_view on_unsupported_text(bool strict);

// The defaults the module's signatures show: the front door's one options
// record (vezuzo::session::RequestOptions), as the calls take them.
inline const vezuzo::session::RequestOptions kDefaults{};
inline const std::string_view kDefaultGraphMode = graph_mode_text(kDefaults.graph_mode);
inline const bool kDefaultRunInfer = kDefaults.run_infer;
inline const std::string_view kDefaultMinimumSeverity = minimum_severity_text(kDefaults.minimum_severity);
inline const bool kDefaultSortResults = kDefaults.sort_results;
inline const std::string_view kDefaultOnUnsupported = on_unsupported_text(kDefaults.strict);

base::Result<GraphMode> parse_graph_mode(std::string_view text);
// "ignore" or "lenient"; "error" or "strict".
base::Result<UnsupportedPolicy> parse_on_unsupported(std::string_view text);
// Info, Warning or Violation; never a custom severity.
base::Result<algebra::Severity> parse_minimum_severity(std::string_view text);

}  // namespace vezuzo::python::inputs
