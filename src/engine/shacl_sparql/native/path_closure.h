#pragma once
// Property-path closures of PathScan nodes: the scan's path compiled once per
// run into a forward and a backward walk over TermIds, and the set of terms a
// zero-or-more, one-or-more or zero-or-one closure reaches from one start.
// Closures are depth-first with a visited set (cycles end) and are kept in
// the dataset's closure cache. Paths nest no deeper than the lowering allows.
// Errors: only the dictionary's capacity error while compiling.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "algebra/path.h"
#include "base/result.h"
#include "engine/dataset/frozen_dataset.h"

namespace vezuzo::shacl_sparql {

enum class CompiledPathKind : std::uint8_t {
  Identity,
  ForwardPredicate,
  BackwardPredicate,
  Sequence,
  Alternative,
  ZeroOrMore,
};

struct CompiledPath {
  CompiledPathKind kind = CompiledPathKind::Identity;
  dataset::TermId predicate = 0;       // the predicate kinds
  std::vector<CompiledPath> members;   // Sequence, Alternative; ZeroOrMore holds one
  // A text that differs exactly when the walks differ (the closure cache key).
  std::string key;
};

struct CompiledPathPair {
  CompiledPath forward;
  CompiledPath backward;
};

base::Result<CompiledPath> compile_path_forward(const algebra::Path& path,
                                                dataset::FrozenDataset& dataset);
base::Result<CompiledPath> compile_path_backward(const algebra::Path& path,
                                                 dataset::FrozenDataset& dataset);

// The terms one application of the path reaches from start.
dataset::TermIdSet eval_path_step(const CompiledPath& path, dataset::TermId start,
                                  const dataset::FrozenDataset& dataset,
                                  std::optional<dataset::TermId> graph);
dataset::TermIdSet zero_or_more_closure(dataset::TermId start, const CompiledPath& path,
                                        const dataset::FrozenDataset& dataset,
                                        std::optional<dataset::TermId> graph);
// kind: 0 zero-or-more (and any unknown value), 1 one-or-more, 2 zero-or-one.
dataset::ClosureSet path_closure(dataset::TermId start, const CompiledPath& path,
                                 std::uint8_t kind, dataset::FrozenDataset& dataset,
                                 std::optional<dataset::TermId> graph);

}  // namespace vezuzo::shacl_sparql
