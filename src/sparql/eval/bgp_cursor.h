#pragma once
// A basic graph pattern as a cursor of answer rows. Patterns are matched one
// at a time against index lookups, each row of the previous pattern binding
// the next one's positions, depth first with an explicit stack: each level
// holds the extensions of one row only, so memory follows the answers and
// the fan-out, not the product of the patterns' matches. The order is greedy
// and fixed up front: next is the pattern connected to what is bound with
// the fewest estimated matches. A level holding more than the row limit
// ends the run with an error.

#include <array>
#include <optional>
#include <vector>

#include "sparql/eval/executor.h"

namespace vezuzo::sparql::eval {

class BgpCursor {
 public:
  BgpCursor(Executor& executor, const Bgp& bgp, Row seed, ActiveGraph graph);
  // The next answer, or none at the end. Reads the dataset on demand.
  base::Result<std::optional<Row>> next();

 private:
  struct Position {
    int slot = -1;  // -1: a constant
    TermId constant = kUnbound;
  };
  using Pattern = std::array<Position, 3>;
  struct Level {
    Rows candidates;
    std::size_t next = 0;
  };

  base::Status extend(const Row& row, const Pattern& pattern, Rows& into);

  Executor& executor_;
  ActiveGraph graph_;
  Row seed_;
  std::vector<Pattern> patterns_;  // in evaluation order
  std::vector<Level> levels_;
  std::size_t depth_ = 0;
  bool started_ = false, finished_ = false;
};

}  // namespace vezuzo::sparql::eval
