#pragma once
// The human-readable summaries of both validation paths and the SPARQL
// detail block they share, and the report graph as Turtle. Layouts are fixed
// because callers compare them. Terms are shown in N-Triples with every
// control character escaped, blank nodes under the labels the part's namer
// gives; a custom severity IRI is shown whole ("<iri>"), never under "sh:";
// a result path that is no plain predicate as SPARQL writes it
// (path_text.h); a source shape that is a blank node by its description
// (shape_description.h).

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/report/report_part.h"
#include "engine/report/report_records.h"
#include "engine/shacl_sparql/diagnostic.h"
#include "rdf/graph.h"

namespace vezuzo::report {

using TextPairs = std::vector<std::pair<std::string, std::string>>;

// A SPARQL diagnostic with its terms as N-Triples texts.
struct SparqlDiagnosticTexts {
  std::string query;
  TextPairs bindings;
  std::vector<TextPairs> results;
  std::optional<std::string> fallback_reason;
};

SparqlDiagnosticTexts sparql_diagnostic_texts(const shacl_sparql::SparqlDiagnostic& diagnostic,
                                             const BlankNames& names = own_blank_names());

// The parts of one SPARQL diagnostic as the block reads them.
struct SparqlBlock {
  const std::string& query;
  const TextPairs& bindings;
  const std::vector<TextPairs>& results;
  const std::optional<std::string>& fallback_reason;
};

void render_sparql_diagnostic_text(std::string& out, std::string_view indent, const SparqlBlock& block);

// The summary of the parts' results, part after part, under one header;
// `conforms` is the verdict over all of them.
std::string render_w3c_results_text(bool conforms, std::span<const ReportPart> parts);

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

// The report graph as Turtle, with the prefixes rdf, rdfs, sh and xsd.
std::string report_to_turtle(const rdf::Graph& report);

}  // namespace vezuzo::report
