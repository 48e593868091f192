/*
 * Finds focus nodes with SPARQL target queries and runs validator queries. A target query is
 * prepared once per text, kept in the context and executed on its dataset, and the column of $this
 * gives the nodes. A validator query is built anew for each call: its parse may come from a cache,
 * then the path is put in and the values are bound.
 */
#include "engine/shacl_sparql/sparql_targets.h"

#include <chrono>

#include "engine/dataset/profile.h"
#include "engine/shacl_sparql/path_binding.h"
#include "engine/shacl_sparql/pattern_tests.h"

namespace vezuzo::shacl_sparql {

base::Result<sparql::PreparedQuery> prepare_target_query(SparqlContext& context,
                                                         std::string_view text) {
  std::string key(text);
  if (auto it = context.target_queries.find(key); it != context.target_queries.end())
    return it->second;
  sparql::EvaluatorOptions options = make_query_evaluator(context);
  VZ_ASSIGN_OR_RETURN(sparql::Query query, prepare_sparql_query(context, text));
  VZ_ASSIGN_OR_RETURN(sparql::PreparedQuery prepared,
                      sparql::PreparedQuery::prepare(std::move(query), std::move(options)));
  // The prepared query carries the options it was made with, so the context's functions must be
  // set before the first target is prepared.
  context.target_queries.insert_or_assign(std::move(key), prepared);
  return prepared;
}

base::Result<std::vector<rdf::Term>> eval_sparql_target(SparqlContext& context,
                                                        std::string_view text) {
  std::string label = query_profile_label(text);
  auto start = std::chrono::steady_clock::now();
  VZ_ASSIGN_OR_RETURN(sparql::PreparedQuery prepared, prepare_target_query(context, text));
  VZ_ASSIGN_OR_RETURN(sparql::QueryResults results, prepared.execute(context.eval_dataset()));
  if (results.kind() != sparql::ResultKind::Solutions)
    return base::fail("SPARQL target did not produce SELECT solutions");
  // A query that projects no $this keeps -1 and gives no focus nodes. Its solutions are still read
  // to the end, so an error while reading them is still reported.
  int column = -1;
  for (std::size_t i = 0; i < results.variables().size(); ++i)
    if (results.variables()[i].name == "this") column = int(i);
  std::vector<rdf::Term> focus_nodes;
  while (true) {
    VZ_ASSIGN_OR_RETURN(std::optional<sparql::Solution> solution, results.next_solution());
    if (!solution) break;
    // Solutions with $this unbound are passed over, and a node found twice is listed twice;
    // run_sparql_rules drops such repeats itself.
    if (column >= 0 && (*solution)[std::size_t(column)])
      focus_nodes.push_back(*(*solution)[std::size_t(column)]);
  }
  auto elapsed = std::chrono::steady_clock::now() - start;
  dataset::record_query(
      label, dataset::ExecutionKind::Evaluator,
      std::uint64_t(std::chrono::duration_cast<std::chrono::microseconds>(elapsed).count()));
  return focus_nodes;
}

namespace {

base::Result<std::pair<sparql::QueryResults, Bindings>> run_validator(
    SparqlContext& context, std::string_view text, const std::optional<algebra::Path>& path,
    const Bindings& bindings) {
  VZ_ASSIGN_OR_RETURN(sparql::Query query, prepare_sparql_query(context, text));
  // The path goes in before the values are bound, so bind_values works on the query in its final
  // shape.
  if (path) {
    VZ_ASSIGN_OR_RETURN(query, substitute_path_binding(std::move(query), *path));
  }
  Bindings prebound;
  VZ_TRY(bind_values(query, bindings, prebound));
  VZ_ASSIGN_OR_RETURN(sparql::QueryResults results,
                      run_prebound(context, std::move(query), prebound, make_query_evaluator(context)));
  // The bindings travel with the results because run_select_validator needs them to build each
  // row.
  return std::make_pair(std::move(results), std::move(prebound));
}

}  // namespace

// The form of the result is not checked, so the caller has to look at its kind before reading it.
base::Result<sparql::QueryResults> run_validator_query(SparqlContext& context,
                                                       std::string_view text,
                                                       const std::optional<algebra::Path>& path,
                                                       const Bindings& bindings) {
  VZ_ASSIGN_OR_RETURN(auto run, run_validator(context, text, path, bindings));
  return std::move(run.first);
}

base::Result<std::vector<ValidatorRow>> run_select_validator(
    SparqlContext& context, std::string_view text, const std::optional<algebra::Path>& path,
    const Bindings& bindings) {
  VZ_ASSIGN_OR_RETURN(auto run, run_validator(context, text, path, bindings));
  auto& [results, prebound] = run;
  if (results.kind() != sparql::ResultKind::Solutions)
    return base::fail("sh:SPARQLSelectValidator query is not a SELECT");
  std::vector<ValidatorRow> rows;
  while (true) {
    VZ_ASSIGN_OR_RETURN(std::optional<sparql::Solution> solution, results.next_solution());
    if (!solution) break;
    SolutionRow row = solution_row(results.variables(), *solution, prebound);
    rows.emplace_back(row.bindings.begin(), row.bindings.end());
  }
  return rows;
}

}  // namespace vezuzo::shacl_sparql
