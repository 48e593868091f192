#pragma once
// sh:SPARQLFunctions: a SELECT (its one projected variable, of any name, or
// of several the one named result, is the answer) or ASK query (true or false, as xsd:boolean) with named
// parameters, run over the calling dataset. call_sparql_function gives
// every answer, for the node expressions of rules; the closure is the body
// registered with the evaluator, giving the first answer or none. The
// closure's query is parsed and prepared once, when the options are made;
// each call only pre-binds its arguments (blank nodes match themselves) and
// runs. A function body calls no other sh:SPARQLFunction. With a minting
// key, call_sparql_function mints fresh values from the key, the arguments
// and the solution, naming blank nodes as the context does. Errors of
// call_sparql_function: the parser's text, "The variable name is invalid",
// "sh:SPARQLFunction produced graph results", "sh:SPARQLFunction must project
// exactly one result variable" (when no column can be the answer), evaluator
// texts.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "engine/shacl_sparql/query_runs.h"
#include "engine/shacl_sparql/sparql_context.h"

namespace vezuzo::shacl_sparql {

base::Result<std::vector<rdf::Term>> call_sparql_function(SparqlContext& context,
                                                          std::string_view query_text,
                                                          const Bindings& arguments,
                                                          const std::optional<std::string>& minting_key = std::nullopt);

// Arguments pair with parameters by position; extra arguments are ignored,
// parameters without one stay free, invalid parameter names are skipped. Any
// failure gives none. `dataset` must outlive the returned function.
sparql::CustomFunction sparql_function_closure(sparql::PreparedQuery prepared,
                                               std::vector<std::string> parameters,
                                               sparql::EvalDataset& dataset);

}  // namespace vezuzo::shacl_sparql
