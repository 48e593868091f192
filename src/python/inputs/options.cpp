/*
 * Converts the validation options between their texts and their typed values. The text functions
 * pick one spelling per value and feed the defaults in the header; the parse functions accept a
 * caller's text or fail with a message listing the expected words.
 */
#include "python/inputs/options.h"

#include <string>

#include "base/text.h"
#include "base/quoted_text.h"

namespace vezuzo::python::inputs {

std::string_view graph_mode_text(GraphMode mode) {
  switch (mode) {
    case GraphMode::Data:
      return "data";
    case GraphMode::Union:
      return "union";
    case GraphMode::UnionAll:
      return "union-all";
  }
  // Reached only by a value outside the enumerators; it keeps the function defined for one.
  return "union";
}

std::string_view minimum_severity_text(const algebra::Severity& severity) {
  if (severity == algebra::Severity::info()) return "info";
  if (severity == algebra::Severity::warning()) return "warning";
  // Whatever equals neither info nor warning gets this text, so it does not prove the severity was
  // the built-in violation.
  return "violation";
}

std::string_view on_unsupported_text(bool strict) { return strict ? "error" : "ignore"; }

base::Result<GraphMode> parse_graph_mode(std::string_view text) {
  if (text == "data") return GraphMode::Data;
  if (text == "union") return GraphMode::Union;
  if (text == "union-all") return GraphMode::UnionAll;
  return base::fail("unknown graph_mode " + base::quote_text(text) +
                    "; expected 'data', 'union', or 'union-all'");
}

base::Result<UnsupportedPolicy> parse_on_unsupported(std::string_view text) {
  std::string lowered = base::ascii_lower(text);
  // Synonyms collapse here: "Lenient" is lowered, gives Ignore, and is shown again as "ignore".
  if (lowered == "ignore" || lowered == "lenient") return UnsupportedPolicy::Ignore;
  if (lowered == "error" || lowered == "strict") return UnsupportedPolicy::Error;
  return base::fail("unknown on_unsupported " + base::quote_text(text) +
                    "; expected 'ignore' or 'error'");
}

base::Result<algebra::Severity> parse_minimum_severity(std::string_view text) {
  std::string lowered = base::ascii_lower(text);
  if (lowered == "info") return algebra::Severity::info();
  if (lowered == "warning") return algebra::Severity::warning();
  if (lowered == "violation") return algebra::Severity::violation();
  return base::fail("unknown minimum_severity " + base::quote_text(text) +
                    "; expected 'info', 'warning', or 'violation'");
}

}  // namespace vezuzo::python::inputs
