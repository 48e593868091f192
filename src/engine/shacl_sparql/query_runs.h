#pragma once
// Running a SHACL-SPARQL query with pre-bound values on the evaluator over a
// context's dataset. IRI and literal values are substituted into the parsed
// query; every value, blank nodes included, is also pre-bound through the
// evaluator, so a blank node matches itself (never acts as a fresh variable)
// and a value in a position substitution leaves alone (a literal predicate,
// a projection) still holds. Pre-bound variables are never answers: rows
// leave them out. Errors: "The variable name is invalid", evaluator texts.

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/result.h"
#include "engine/shacl_sparql/sparql_context.h"
#include "rdf/term.h"
#include "sparql/eval/evaluator.h"

namespace vezuzo::shacl_sparql {

using Bindings = std::vector<std::pair<std::string, rdf::Term>>;

inline constexpr std::string_view kInvalidVariableName = "The variable name is invalid";

// Checks each name, substitutes IRI and literal values in list order and
// appends every binding to `prebound`.
base::Status bind_values(sparql::Query& query, const Bindings& bindings, Bindings& prebound);

// Prepares the query with the options, pre-binds and runs it.
base::Result<sparql::QueryResults> run_prebound(SparqlContext& context, sparql::Query query,
                                                const Bindings& prebound,
                                                sparql::EvaluatorOptions options);

// One answer: the solution's bound variables except the pre-bound ones.
struct SolutionRow {
  std::vector<std::pair<std::string, rdf::Term>> bindings;  // in the result's variable order
  const rdf::Term* find(std::string_view name) const;
};

SolutionRow solution_row(const std::vector<sparql::Variable>& variables,
                         const sparql::Solution& solution, const Bindings& prebound);

bool is_prebound(const Bindings& prebound, std::string_view name);

}  // namespace vezuzo::shacl_sparql
