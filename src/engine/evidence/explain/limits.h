#pragma once
// Bounds on the evidence built for one (shape, node) pair. Recursive shapes
// over densely linked data, closures over long chains and relational checks
// over many values can make a complete explanation far larger than the data;
// the budget ends such a tree with an error naming the limit instead of
// exhausting memory or time. Both bounds can be set by the caller.

#include <cstdint>
#include <string>

#include "base/result.h"

namespace vezuzo::evidence {

struct EvidenceLimits {
  // Evidence nodes (failures, satisfactions, path supports, offending pairs
  // and the parts of recorded paths) in one tree.
  std::uint64_t max_tree_nodes = 2'000'000;
  // Nesting of a property path inside property paths.
  std::uint32_t max_path_nesting = 512;
};

// Counts what one tree has built so far against EvidenceLimits::max_tree_nodes.
class TreeBudget {
 public:
  explicit TreeBudget(std::uint64_t limit) : limit_(limit) {}

  // Takes n more nodes; an error once the total passes the limit (and from
  // then on).
  base::Status take(std::uint64_t n);
  bool exhausted() const { return used_ > limit_; }
  std::uint64_t used() const { return used_; }
  std::uint64_t limit() const { return limit_; }
  base::Error error() const;

 private:
  std::uint64_t limit_;
  std::uint64_t used_ = 0;
};

// "evidence tree exceeds the node budget of {} nodes (max_tree_nodes)"
std::string tree_budget_text(std::uint64_t limit);
// "property path nests deeper than {} levels (max_path_nesting)"
std::string path_nesting_text(std::uint32_t limit);

}  // namespace vezuzo::evidence
