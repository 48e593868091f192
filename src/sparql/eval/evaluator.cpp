/*
 * Carries a parsed query from preparation to readable results. prepare() checks the query and
 * freezes it with its options, pre_bind() gathers fixed values, and execute() starts a run over a
 * dataset with all of these. SELECT, CONSTRUCT and DESCRIBE results take over the run and pull
 * from it on each next call, while ASK is answered before execute() returns.
 */
#include "sparql/eval/evaluator.h"

#include <new>

#include "sparql/eval/executor.h"
#include "sparql/eval/query_run.h"

namespace vezuzo::sparql {

void EvaluatorOptions::register_function(std::string iri, CustomFunction function) {
  // Registering the same IRI again replaces the earlier function.
  functions_[std::move(iri)] = std::move(function);
}

// The pointer leads to the stored function itself, not to a copy, and is null for an unregistered
// IRI.
const CustomFunction* EvaluatorOptions::find_function(std::string_view iri) const {
  auto it = functions_.find(std::string(iri));
  return it == functions_.end() ? nullptr : &it->second;
}

base::Result<std::optional<Solution>> QueryResults::next_solution() {
  if (kind_ != ResultKind::Solutions) return base::fail("query results are not solutions");
  // Results without a run read as already ended, not as an error.
  if (!run_) return std::optional<Solution>();
  return run_->next_solution();
}

base::Result<std::optional<rdf::Triple>> QueryResults::next_triple() {
  if (kind_ != ResultKind::Graph) return base::fail("query results are not a graph");
  if (!run_) return std::optional<rdf::Triple>();
  return run_->next_triple();
}

base::Result<PreparedQuery> PreparedQuery::prepare(Query query, EvaluatorOptions options) {
  // This slot table is thrown away: filling it makes a query that collect_slots rejects fail here,
  // before anything is run.
  eval::SlotTable check;
  VZ_TRY(eval::collect_slots(query, check));
  PreparedQuery prepared;
  // Copies of a PreparedQuery share the constant query and options, but each has its own bindings.
  prepared.query_ = std::make_shared<const Query>(std::move(query));
  prepared.options_ = std::make_shared<const EvaluatorOptions>(std::move(options));
  return prepared;
}

base::Status PreparedQuery::pre_bind(std::string_view variable, rdf::Term value) {
  if (!is_valid_variable_name(variable))
    return base::fail("invalid variable name \"" + std::string(variable) + "\"");
  if (value.is_null()) return base::fail("cannot pre-bind ?" + std::string(variable) + " to nothing");
  // Binding a name again overwrites its value, so bindings_ holds one entry per variable.
  for (auto& [name, term] : bindings_) {
    if (name == variable) {
      term = std::move(value);
      return {};
    }
  }
  bindings_.emplace_back(std::string(variable), std::move(value));
  return {};
}

base::Result<QueryResults> PreparedQuery::execute(EvalDataset& dataset) const {
  // Memory is bounded by the row limit; should the allocator still give up,
  // std::bad_alloc goes on up (MemoryError in Python).
  return run(dataset);
}

base::Result<QueryResults> PreparedQuery::run(EvalDataset& dataset) const {
  VZ_ASSIGN_OR_RETURN(std::unique_ptr<eval::QueryRun> run,
                      eval::QueryRun::start(query_, options_, dataset, bindings_));
  QueryResults results;
  switch (query_->form) {
    case QueryForm::Select:
      results.kind_ = ResultKind::Solutions;
      results.variables_ = run->variables();
      break;
    case QueryForm::Ask: {
      results.kind_ = ResultKind::Boolean;
      // The run ends with this function, and the results keep only the boolean.
      VZ_ASSIGN_OR_RETURN(results.boolean_, run->any());
      return results;
    }
    case QueryForm::Construct:
    case QueryForm::Describe: results.kind_ = ResultKind::Graph; break;
  }
  results.run_ = std::move(run);
  return results;
}

}  // namespace vezuzo::sparql
