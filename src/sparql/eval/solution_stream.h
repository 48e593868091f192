#pragma once
// Solutions computed while they are read, for the common SELECT shape: a
// basic graph pattern under BINDs, the projection, DISTINCT or REDUCED and
// LIMIT/OFFSET. Each next() matches just enough of the pattern for one more
// solution. The stream reads the dataset it was opened on, which must stay
// alive until the stream is dropped. A failure while reading is an Error.

#include <memory>
#include <optional>
#include <unordered_set>
#include <vector>

#include "sparql/eval/bgp_cursor.h"
#include "sparql/eval/executor.h"

namespace vezuzo::sparql::eval {

class SolutionStream {
 public:
  // None when the query has another shape; it is then evaluated whole.
  static std::unique_ptr<SolutionStream> open(
      std::shared_ptr<const Query> query, std::shared_ptr<const EvaluatorOptions> options,
      EvalDataset& dataset, const std::vector<std::pair<std::string, rdf::Term>>& bindings);

  const std::vector<Variable>& variables() const { return variables_; }
  base::Result<std::optional<Solution>> next();

 private:
  struct RowHash {
    std::size_t operator()(const Row& r) const {
      std::size_t h = 0xcbf29ce484222325ull;
      for (TermId id : r) h = (h ^ id) * 0x100000001b3ull;
      return h;
    }
  };

  SolutionStream(std::shared_ptr<const Query> query,
                 std::shared_ptr<const EvaluatorOptions> options, EvalDataset& dataset);

  std::shared_ptr<const Query> query_;
  std::shared_ptr<const EvaluatorOptions> options_;
  SlotTable slots_;
  std::unique_ptr<Executor> executor_;
  std::unique_ptr<BgpCursor> cursor_;
  std::vector<const Extend*> extends_;  // innermost first
  std::vector<Variable> variables_;
  std::vector<int> columns_;
  bool distinct_ = false;
  std::unordered_set<Row, RowHash> seen_;
  std::uint64_t skip_ = 0;
  std::optional<std::uint64_t> remaining_;
  EvalDataset& dataset_;
};

}  // namespace vezuzo::sparql::eval
