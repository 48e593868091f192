#pragma once
// Running parsed queries: a PreparedQuery (copyable, reusable) holds the
// algebra, the options with custom functions and the pre-bound variables; it
// runs over any EvalDataset and yields solutions, a boolean or triples.
// Errors: SERVICE, a query nested beyond the depth limit, or a failure while
// evaluating give a message text, never a crash. FROM / FROM NAMED graphs are
// looked up by name in the dataset, never fetched.

#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "base/result.h"
#include "rdf/triple.h"
#include "sparql/algebra/query.h"
#include "sparql/eval/eval_dataset.h"
#include "sparql/eval/evaluator_options.h"

namespace vezuzo::sparql {

enum class ResultKind : unsigned char { Solutions, Boolean, Graph };

namespace eval {
class QueryRun;
}

// One solution: a value per result variable, none where unbound.
using Solution = std::vector<std::optional<rdf::Term>>;

// Results are computed while they are read: each next_solution() or
// next_triple() does the work for one more result (ORDER BY and GROUP BY
// read their whole input first), so LIMIT, ASK and a reader that stops
// early never pay for the rest. Keep the dataset alive until the results
// are read or dropped. A failure part-way (row limit, a fatal expression
// error, memory) is an error from next_*; after it the results end in it.
class QueryResults {
 public:
  ResultKind kind() const { return kind_; }
  // Solutions: the projected variables in order.
  const std::vector<Variable>& variables() const { return variables_; }
  // Solutions: the next one, or none at the end.
  base::Result<std::optional<Solution>> next_solution();
  // Boolean: the ASK answer (computed by execute()).
  bool boolean() const { return boolean_; }
  // Graph: the next triple, or none at the end.
  base::Result<std::optional<rdf::Triple>> next_triple();

 private:
  friend class PreparedQuery;
  ResultKind kind_ = ResultKind::Solutions;
  std::vector<Variable> variables_;
  std::shared_ptr<eval::QueryRun> run_;
  bool boolean_ = false;
};

class PreparedQuery {
 public:
  static base::Result<PreparedQuery> prepare(Query query, EvaluatorOptions options = {});

  // Binds a variable to a term before the run, as if every occurrence in the
  // query (projected or not, in sub-selects too) had that value. Any term,
  // blank nodes included. Fails for an invalid variable name.
  base::Status pre_bind(std::string_view variable, rdf::Term value);
  void clear_bindings() { bindings_.clear(); }

  base::Result<QueryResults> execute(EvalDataset& dataset) const;
  const Query& query() const { return *query_; }

 private:
  base::Result<QueryResults> run(EvalDataset& dataset) const;

  std::shared_ptr<const Query> query_;
  std::shared_ptr<const EvaluatorOptions> options_;
  std::vector<std::pair<std::string, rdf::Term>> bindings_;
};

}  // namespace vezuzo::sparql
