/*
 * Runs the body of a sh:SPARQLFunction in one of two ways. One parses the text through the
 * context, binds the arguments and collects a term from each solution that has one, failing with a
 * message. The other is a closure over a prepared query that gives at most one term and turns a
 * failed run into no value. Both turn an ASK answer into an xsd:boolean and let
 * function_result_column choose the answer column, so they agree on which variable counts.
 */
#include "engine/shacl_sparql/sparql_functions.h"

#include <memory>

#include "parse/lower/sparql_functions.h"

namespace vezuzo::shacl_sparql {

namespace {

constexpr std::string_view kXsdBoolean = "http://www.w3.org/2001/XMLSchema#boolean";

rdf::Term boolean_literal(bool value) {
  return rdf::Term::typed_literal(value ? "true" : "false", kXsdBoolean);
}

constexpr std::string_view kNotOneResult = "sh:SPARQLFunction must project exactly one result variable";

}  // namespace

base::Result<std::vector<rdf::Term>> call_sparql_function(SparqlContext& context,
                                                          std::string_view query_text,
                                                          const Bindings& arguments,
                                                          const std::optional<std::string>& minting_key) {
  VZ_ASSIGN_OR_RETURN(sparql::Query query, prepare_sparql_query(context, query_text));
  Bindings prebound;
  VZ_TRY(bind_values(query, arguments, prebound));
  sparql::EvaluatorOptions options = plain_evaluator_options(context);
  if (minting_key) {
    options.set_minting_key(*minting_key);
    options.set_minting_blank_name(context.minting_blank_name());
  }
  VZ_ASSIGN_OR_RETURN(sparql::QueryResults results,
                      run_prebound(context, std::move(query), prebound, std::move(options)));
  std::vector<rdf::Term> values;
  switch (results.kind()) {
    case sparql::ResultKind::Graph:
      return base::fail("sh:SPARQLFunction produced graph results");
    case sparql::ResultKind::Boolean:
      // false is an answer too, the same one a SPARQL caller gets.
      values.push_back(boolean_literal(results.boolean()));
      return values;
    case sparql::ResultKind::Solutions:
      break;
  }
  auto column = parse::lower::function_result_column(results.variables());
  if (!column) return base::fail(std::string(kNotOneResult));
  while (true) {
    VZ_ASSIGN_OR_RETURN(std::optional<sparql::Solution> solution, results.next_solution());
    if (!solution) break;
    // A solution that leaves the answer column unbound adds nothing: three solutions with one
    // unbound give two values. Equal values are all kept.
    if ((*solution)[*column]) values.push_back(*(*solution)[*column]);
  }
  return values;
}

sparql::CustomFunction sparql_function_closure(sparql::PreparedQuery prepared,
                                               std::vector<std::string> parameters,
                                               sparql::EvalDataset& dataset) {
  // Copies of the closure share one prepared query and one name list through these pointers. The
  // dataset is held by a bare pointer and is not kept alive.
  auto body = std::make_shared<const sparql::PreparedQuery>(std::move(prepared));
  auto names = std::make_shared<const std::vector<std::string>>(std::move(parameters));
  sparql::EvalDataset* data = &dataset;
  return [body, names, data](std::span<const rdf::Term> arguments) -> std::optional<rdf::Term> {
    // Each call binds into its own copy, so the arguments of one call never reach the next.
    sparql::PreparedQuery call = *body;
    // With three parameters and two arguments only the first two are bound.
    std::size_t pairs = std::min(names->size(), arguments.size());
    for (std::size_t i = 0; i < pairs; ++i) {
      // An unbound argument leaves its parameter free.
      if (arguments[i].is_null() || !sparql::is_valid_variable_name((*names)[i])) continue;
      (void)call.pre_bind((*names)[i], arguments[i]);
    }
    auto results = call.execute(*data);
    if (!results.ok()) return std::nullopt;
    switch (results->kind()) {
      case sparql::ResultKind::Boolean:
        return boolean_literal(results->boolean());
      case sparql::ResultKind::Graph:
        return std::nullopt;
      case sparql::ResultKind::Solutions:
        break;
    }
    auto column = parse::lower::function_result_column(results->variables());
    if (!column) return std::nullopt;
    // Only the first solution is read. If its answer column is unbound the call gives none, even
    // when a later solution has a value; call_sparql_function would skip to that one.
    auto first = results->next_solution();
    if (!first.ok() || !*first) return std::nullopt;
    const auto& value = (**first)[*column];
    if (!value) return std::nullopt;
    return *value;
  };
}

}  // namespace vezuzo::shacl_sparql
