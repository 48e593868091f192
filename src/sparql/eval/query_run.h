#pragma once
// One run of a query, read as it is computed: solutions pulled through the
// algebra's cursors, CONSTRUCT and DESCRIBE triples made from the solutions
// as they come (each triple once), ASK stopping at the first solution. The
// run reads the dataset it was started on, which must outlive it. A failure
// part-way (row limit, a fatal expression error, memory) is an Error.

#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "sparql/eval/operators/cursor.h"
#include "sparql/eval/evaluator.h"
#include "sparql/eval/executor.h"

namespace vezuzo::sparql::eval {

class QueryRun {
 public:
  // Opens the query's pattern; errors found before any row (SERVICE, depth) fail here.
  static base::Result<std::unique_ptr<QueryRun>> start(
      std::shared_ptr<const Query> query, std::shared_ptr<const EvaluatorOptions> options,
      EvalDataset& dataset, const std::vector<std::pair<std::string, rdf::Term>>& bindings);

  // SELECT: the result variables.
  const std::vector<Variable>& variables() const { return variables_; }
  base::Result<std::optional<Solution>> next_solution();
  // CONSTRUCT, DESCRIBE.
  base::Result<std::optional<rdf::Triple>> next_triple();
  // ASK: whether the pattern has a solution; reads at most one.
  base::Result<bool> any();

 private:
  QueryRun(std::shared_ptr<const Query> query, std::shared_ptr<const EvaluatorOptions> options)
      : query_(std::move(query)), options_(std::move(options)) {}
  base::Result<std::optional<Row>> next_row();
  void construct_from(const Row& row);
  void describe_from(const Row& row);
  void describe_from_id(TermId id);
  base::Result<bool> describe_more();

  std::shared_ptr<const Query> query_;
  std::shared_ptr<const EvaluatorOptions> options_;
  SlotTable slots_;
  std::unique_ptr<Executor> executor_;
  CursorPtr root_;
  std::optional<base::Error> error_;  // a failed run keeps failing
  std::vector<Variable> variables_;
  std::vector<int> columns_;
  // CONSTRUCT and DESCRIBE: triples made and not yet handed out, and every
  // triple handed out so far.
  std::deque<rdf::Triple> pending_;
  std::unordered_set<rdf::Triple, rdf::TripleHash> seen_;
  // DESCRIBE: resources in the order chosen, the next one to describe.
  std::vector<TermId> resources_;
  std::unordered_set<TermId> chosen_;
  std::size_t next_resource_ = 0;
  bool rows_done_ = false;
};

}  // namespace vezuzo::sparql::eval
