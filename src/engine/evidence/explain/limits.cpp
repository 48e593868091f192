/*
 * Words the two limit errors and keeps one tree's running node count, from which the budget error
 * is raised.
 */
#include "engine/evidence/explain/limits.h"

namespace vezuzo::evidence {

std::string tree_budget_text(std::uint64_t limit) {
  return "evidence tree exceeds the node budget of " + std::to_string(limit) +
         " nodes (max_tree_nodes)";
}

std::string path_nesting_text(std::uint32_t limit) {
  return "property path nests deeper than " + std::to_string(limit) +
         " levels (max_path_nesting)";
}

// With limit 10 and 8 used, take(3) exceeds the 2 left and sets used_ to 11; after that even
// take(0) fails.
base::Status TreeBudget::take(std::uint64_t n) {
  // Saturating, so a huge request cannot wrap back under the limit.
  if (used_ > limit_ || n > limit_ - used_) {
    used_ = limit_ + 1;
    return error();
  }
  used_ += n;
  return {};
}

base::Error TreeBudget::error() const { return base::fail(tree_budget_text(limit_)); }

}  // namespace vezuzo::evidence
