#pragma once
// SPARQL functions declared in a shapes graph (subjects typed
// sh:SPARQLFunction): their IRI, parameter names in call order, prepared
// query text, and whether running the query can read the dataset. A function
// without a usable query (a SELECT must project exactly one variable, its
// answer, whatever its name) is left out of the list; lower_shapes reports it as
// an error diagnostic, so a compile that checks errors never loses one.

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "parse/lower/lowering_context.h"
#include "parse/parsed_rdf.h"
#include "sparql/algebra/graph_pattern.h"

namespace vezuzo::parse::lower {

struct SparqlFunctionDef {
  std::string iri;
  std::vector<std::string> parameters;
  std::string query;
  bool reads_data = true;
  friend bool operator==(const SparqlFunctionDef&, const SparqlFunctionDef&) = default;
};

std::vector<SparqlFunctionDef> lower_sparql_functions(const ParsedRdf& document);

// (order, name) of one sh:parameter value: order from sh:order (0 when
// absent or not a signed decimal), name from sh:name, else the local part of
// the sh:path IRI; none for a literal or a parameter without a name.
std::optional<std::pair<std::int64_t, std::string>> lower_function_parameters(
    const ParsedRdf& document, const rdf::Term& parameter);

// Whether evaluating the pattern can read the dataset: a triple or path
// pattern, GRAPH or SERVICE anywhere, EXISTS inside expressions included.
bool pattern_reads_data(const sparql::GraphPattern& pattern);

// Error diagnostics for declared SPARQL functions that lower_sparql_functions
// leaves out (no literal query, one that does not prepare, or a SELECT that
// does not project exactly one variable).
void report_sparql_function_errors(LoweringContext& ctx);

}  // namespace vezuzo::parse::lower
