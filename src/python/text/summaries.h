#pragma once
// The human-readable summaries of both validation paths and the SPARQL
// detail block they share. Layouts are fixed because callers compare them.
// A custom severity IRI is shown whole ("<iri>"), never under "sh:".

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/report/report_records.h"
#include "python/frame/field_getters.h"

namespace vezuzo::python::text {

// The parts of one SPARQL diagnostic as the block reads them.
struct SparqlBlock {
  const std::string& query;
  const frame::TextPairs& bindings;
  const std::vector<frame::TextPairs>& results;
  const std::optional<std::string>& fallback_reason;
};

void render_sparql_diagnostic_text(std::string& out, std::string_view indent, const SparqlBlock& block);

std::string render_w3c_results_text(const report::ReportOutcome& outcome);

// One reason and one violation as the algebra summary reads them.
struct AlgebraReasonLines {
  const std::optional<std::string>& path;
  const std::string& severity;
  const std::string& value;
  const std::string& message;
  std::optional<SparqlBlock> sparql;
};

void append_algebra_violation_header(std::string& out, const std::string& severity,
                                     const std::optional<std::string>& shape_name, const std::string& focus);
void append_algebra_reason(std::string& out, const AlgebraReasonLines& reason);

inline constexpr std::string_view kAlgebraConforms = "Validation Report\nConforms: True";
inline constexpr std::string_view kAlgebraFails = "Validation Report\nConforms: False\n";

// The local name of an IRI: after the last '#', else the last '/', else all.
std::string_view local_name(std::string_view iri);

}  // namespace vezuzo::python::text
