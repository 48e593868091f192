#pragma once
// Property paths compiled once against a frozen dataset and walked on its
// identifiers: the predicates are looked up once, and a walk touches no
// term. The nodes reached come back distinct but in no fixed order; a
// caller that lists them in the term walker's order takes that road when
// more than one node is reached. Paths the id walk does not take (nested
// deeper than a few dozen levels, or a closure over a closure) compile to
// nothing and stay on the term walker.

#include <cstdint>
#include <optional>
#include <vector>

#include "algebra/path.h"
#include "engine/dataset/frozen_dataset.h"

namespace vezuzo::checks {

class IdPath {
 public:
  static std::optional<IdPath> compile(const dataset::FrozenDataset& graph, const algebra::Path& path);

  // The distinct nodes reached from start (backward: the nodes from which
  // start is reached); out is cleared first.
  void walk(const dataset::FrozenDataset& graph, dataset::TermId start, bool backward,
            std::vector<dataset::TermId>& out) const;

 private:
  struct Step {
    algebra::PathKind kind = algebra::PathKind::Id;
    // Pred: the predicate's id; none when the dataset never saw it.
    std::optional<dataset::TermId> predicate;
    std::vector<std::uint32_t> parts;  // indexes into steps_; Inverse/Star: one
  };
  std::optional<std::uint32_t> add(const dataset::FrozenDataset& graph, const algebra::Path& path,
                                   int depth, bool under_closure);
  void run(const dataset::FrozenDataset& graph, std::uint32_t at, const std::vector<dataset::TermId>& from,
           bool backward, std::vector<dataset::TermId>& out) const;

  std::vector<Step> steps_;
  std::uint32_t root_ = 0;
};

}  // namespace vezuzo::checks
