#pragma once
// A basic graph pattern as a cursor of answer rows. Patterns are matched one
// at a time against index lookups, each row of the previous pattern binding
// the next one's positions, depth first with an explicit stack. Each level
// holds a chunk of one row's extensions (growing from 64 to 65536 rows) and
// scans again past what it has consumed when the chunk is used up, so memory
// follows the depth and the chunk size, not the matches, and a reader that
// stops early never pays for the rest of a scan. That relies on a scan with
// the same arguments visiting matches in the same order, which datasets
// promise. The order is greedy and fixed up front: next is the pattern
// connected to what is bound with the fewest estimated matches. A FILTER's
// conditions over the pattern are tested at the first level that binds all
// their variables, so rows that fail stop extending there.

#include <array>
#include <optional>
#include <vector>

#include "sparql/eval/executor.h"

namespace vezuzo::sparql::eval {

class BgpCursor {
 public:
  BgpCursor(Executor& executor, const Bgp& bgp, Row seed, ActiveGraph graph);
  // Conditions every answer must meet (true), each tested once the levels
  // have bound its variables. Call before the first next().
  void add_conditions(const std::vector<const Expression*>& conditions);
  // The next answer, or none at the end. Reads the dataset on demand.
  base::Result<std::optional<Row>> next();

 private:
  struct Position {
    int slot = -1;  // -1: a constant
    TermId constant = kUnbound;
  };
  using Pattern = std::array<Position, 3>;
  struct Level {
    Row source;             // the row whose extensions these are
    Rows candidates;        // the current chunk of them
    std::size_t next = 0;   // the next candidate handed out
    std::size_t consumed = 0;  // matches of the scan read so far
    std::size_t chunk = 0;
    bool exhausted = false;
  };

  // Whether row meets the conditions of the level; none for a run-ending failure.
  base::Result<bool> passes(std::size_t level, const Row& row);
  // Starts a level on the extensions of row by pattern.
  void extend(Level& level, const Row& row, const Pattern& pattern);
  // The level's next chunk.
  void fill(Level& level, const Pattern& pattern);

  Executor& executor_;
  ActiveGraph graph_;
  Row seed_;
  std::vector<Pattern> patterns_;  // in evaluation order
  std::vector<Level> levels_;
  std::vector<std::vector<const Expression*>> conditions_;  // by level
  int expression_depth_ = 0;
  std::size_t depth_ = 0;
  bool started_ = false, finished_ = false;
};

}  // namespace vezuzo::sparql::eval
