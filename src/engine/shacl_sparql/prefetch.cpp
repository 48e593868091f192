#include "engine/shacl_sparql/prefetch.h"

#include <chrono>

#include "engine/dataset/profile.h"
#include "engine/shacl_sparql/batch_safety.h"
#include "engine/shacl_sparql/compiled_constraint.h"
#include "engine/shacl_sparql/pattern_tests.h"

namespace vezuzo::shacl_sparql {

namespace {

// The batch form of the compiled query; none where it would differ.
std::optional<sparql::Query> batch_query(const sparql::Query& compiled) {
  sparql::Query query;
  query.dataset = compiled.dataset;
  query.base_iri = compiled.base_iri;
  query.form = sparql::QueryForm::Select;
  if (compiled.form == sparql::QueryForm::Select) {
    auto extended = extend_projection(compiled.pattern, "this");
    if (!extended) return std::nullopt;
    query.pattern = std::move(*extended);
  } else {
    // One row per focus with a solution, as the per-focus ASK gives one.
    query.pattern = sparql::GraphPattern::distinct(
        sparql::GraphPattern::project(compiled.pattern, {sparql::Variable("this")}));
  }
  return query;
}

}  // namespace

base::Status prefetch_sparql_constraint(SparqlContext& context,
                                        const algebra::SparqlConstraint& constraint,
                                        const std::vector<rdf::Term>& focus_nodes) {
  VZ_ASSIGN_OR_RETURN(std::shared_ptr<CompiledConstraint> compiled,
                      compile_constraint(context, constraint));
  if (compiled->prefetch || focus_nodes.size() < 2) return {};
  std::string label = query_profile_label(constraint.query);
  auto start = std::chrono::steady_clock::now();

  const sparql::Query& query = compiled->query;
  if (query.form != sparql::QueryForm::Select && query.form != sparql::QueryForm::Ask) return {};
  if (!runs_same_in_batch(query.pattern, "this")) return {};
  std::unordered_set<rdf::Term, rdf::TermHash> focus_set;
  std::size_t iri_count = 0;
  for (const auto& focus : focus_nodes) {
    if (!focus.is_iri()) continue;
    ++iri_count;
    focus_set.insert(focus);
  }
  if (iri_count < 2) return {};
  std::optional<sparql::Query> batch = batch_query(query);
  if (!batch) return {};

  VZ_ASSIGN_OR_RETURN(sparql::QueryResults results,
                      run_prebound(context, std::move(*batch), compiled->static_bindings,
                                   make_query_evaluator(context)));
  if (results.kind() != sparql::ResultKind::Solutions) return {};
  int this_column = -1;
  for (std::size_t i = 0; i < results.variables().size(); ++i)
    if (results.variables()[i].name == "this") this_column = int(i);
  if (this_column < 0) return {};

  Bindings excluded = compiled->static_bindings;
  excluded.emplace_back("this", rdf::Term());
  PrefetchCache cache;
  while (true) {
    VZ_ASSIGN_OR_RETURN(std::optional<sparql::Solution> solution, results.next_solution());
    if (!solution) break;
    const auto& focus = (*solution)[std::size_t(this_column)];
    if (!focus || !focus_set.contains(*focus)) continue;
    cache.rows_by_focus[*focus].push_back(
        constraint_row(solution_row(results.variables(), *solution, excluded)));
  }
  cache.prefetched = std::move(focus_set);
  compiled->prefetch = std::move(cache);
  auto elapsed = std::chrono::steady_clock::now() - start;
  dataset::record_query(
      label, dataset::ExecutionKind::Evaluator,
      std::uint64_t(std::chrono::duration_cast<std::chrono::microseconds>(elapsed).count()));
  return {};
}

}  // namespace vezuzo::shacl_sparql
