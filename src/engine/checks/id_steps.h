#pragma once
// Single path steps over a frozen dataset's identifiers, for walkers that
// keep nodes as TermIds until a result needs their text: the objects of
// (node, predicate, *) or the subjects of (*, predicate, node) in the quad
// view, each once, in the dataset's scan order (the order the term-level
// walker inserts them in). Nothing fails: an unknown node reaches nothing.

#include <vector>

#include "engine/dataset/frozen_dataset.h"

namespace vezuzo::checks {

// Appends the distinct nodes one step from node; out is cleared first.
void step_ids(const dataset::FrozenDataset& graph, dataset::TermId node, dataset::TermId predicate,
              bool backward, std::vector<dataset::TermId>& out);

}  // namespace vezuzo::checks
