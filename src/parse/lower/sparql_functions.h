#pragma once
// SPARQL functions declared in a shapes graph (subjects typed
// sh:SPARQLFunction): their IRI, parameter names in call order, prepared
// query text, and whether running the query can read the dataset. A SELECT
// answers with one projected variable: the only one, whatever its name, or of
// several the one named result. A function without a usable query is left out
// of the list; lower_shapes reports it as an error diagnostic, so a compile
// that checks errors never loses one.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "parse/lower/lowering_context.h"
#include "parse/parsed_rdf.h"
#include "sparql/algebra/graph_pattern.h"
#include "sparql/algebra/variable.h"
#include "xsd/decimal.h"

namespace vezuzo::parse::lower {

struct SparqlFunctionDef {
  std::string iri;
  std::vector<std::string> parameters;
  std::string query;
  bool reads_data = true;
  friend bool operator==(const SparqlFunctionDef&, const SparqlFunctionDef&) = default;
};

std::vector<SparqlFunctionDef> lower_sparql_functions(const ParsedRdf& document);

// (order, name) of one sh:parameter value: order from sh:order by its value
// (0 when absent or not a number: report_sparql_function_errors refuses
// that), name from sh:name, else the local part of the sh:path IRI; none
// for a literal or a parameter without a name.
std::optional<std::pair<xsd::Decimal, std::string>> lower_function_parameters(
    const ParsedRdf& document, const rdf::Term& parameter);

// Whether evaluating the pattern can read the dataset: a triple or path
// pattern, GRAPH or SERVICE anywhere, EXISTS inside expressions included.
bool pattern_reads_data(const sparql::GraphPattern& pattern);

// The column of a function's SELECT results that holds its answer: the one
// projected variable, whatever its name; of several, the one named result;
// none when no column can be the answer. Lowering and calls share it.
std::optional<std::size_t> function_result_column(const std::vector<sparql::Variable>& projected);

// Error diagnostics for declared SPARQL functions that lower_sparql_functions
// leaves out (no literal query, one that does not prepare, or a SELECT none of
// whose projected variables can be the answer) or a parameter whose sh:order
// is not a number, and a warning for a SELECT that projects several and
// answers with ?result.
void report_sparql_function_errors(LoweringContext& ctx);

}  // namespace vezuzo::parse::lower
