/*
 * Applies bindings to a query, runs it and turns its solutions into rows. bind_values edits the
 * query and collects the bindings in a list; run_prebound takes both, and solution_row takes a
 * list of the same kind to know which variables to leave out.
 */
#include "engine/shacl_sparql/query_runs.h"

#include <algorithm>

#include "engine/shacl_sparql/substitution.h"

namespace vezuzo::shacl_sparql {

base::Status bind_values(sparql::Query& query, const Bindings& bindings, Bindings& prebound) {
  // Names are checked in a pass of their own, so an invalid one fails before the query or prebound
  // has changed.
  for (const auto& [name, term] : bindings)
    if (!sparql::is_valid_variable_name(name)) return base::fail(std::string(kInvalidVariableName));
  for (const auto& [name, term] : bindings) {
    if (!term.is_blank()) substitute_in_query(query, name, term);
    prebound.emplace_back(name, term);
  }
  return {};
}

base::Result<sparql::QueryResults> run_prebound(SparqlContext& context, sparql::Query query,
                                                const Bindings& prebound,
                                                sparql::EvaluatorOptions options) {
  VZ_ASSIGN_OR_RETURN(sparql::PreparedQuery prepared,
                      sparql::PreparedQuery::prepare(std::move(query), std::move(options)));
  // Pre-binding acts on the prepared query and therefore has to come before execute.
  for (const auto& [name, term] : prebound) VZ_TRY(prepared.pre_bind(name, term));
  return prepared.execute(context.eval_dataset());
}

const rdf::Term* SolutionRow::find(std::string_view name) const {
  for (const auto& [n, term] : bindings)
    if (n == name) return &term;
  return nullptr;
}

bool is_prebound(const Bindings& prebound, std::string_view name) {
  return std::any_of(prebound.begin(), prebound.end(),
                     [&](const auto& binding) { return binding.first == name; });
}

SolutionRow solution_row(const std::vector<sparql::Variable>& variables,
                         const sparql::Solution& solution, const Bindings& prebound) {
  SolutionRow row;
  for (std::size_t i = 0; i < variables.size() && i < solution.size(); ++i) {
    if (!solution[i] || solution[i]->is_null()) continue;
    const std::string& name = variables[i].name;
    // If two columns share a name, the first one with a value is kept, so find has one answer for
    // each name.
    if (is_prebound(prebound, name) || row.find(name)) continue;
    row.bindings.emplace_back(name, *solution[i]);
  }
  return row;
}

}  // namespace vezuzo::shacl_sparql
