#pragma once
// Property paths walked with evidence: every value reached from a node, each
// with the PathSupport (data triples) by which it was first reached, in
// term_order. Walks keep their step supports shared while they run (a
// closure over a long chain costs linear memory); the owned supports are
// built once at the end, counted against the tree budget, so a result whose
// supports would outgrow the budget ends in the budget's error. Path nesting
// is bounded by EvidenceLimits::max_path_nesting.

#include <optional>
#include <vector>

#include "algebra/path.h"
#include "base/result.h"
#include "engine/dataset/access.h"
#include "engine/evidence/evidence.h"
#include "engine/evidence/explain/limits.h"
#include "rdf/term.h"

namespace vezuzo::evidence {

using evidence::PathSupport;
using SupportedValues = std::vector<evidence::TermSupport>;

// Every value the path reaches from node, once, with its support, ascending
// by term_order.
base::Result<SupportedValues> path_with_supports(const dataset::GraphAccess& graph,
                                           const rdf::Term& node, const algebra::Path& path,
                                           TreeBudget& budget, const EvidenceLimits& limits = {});

// One support by which path leads from `from` to `to`, or none. A closure
// answers with one of the fewest steps.
base::Result<std::optional<PathSupport>> path_support_between(
    const dataset::GraphAccess& graph, const rdf::Term& from, const algebra::Path& path,
    const rdf::Term& to, TreeBudget& budget, const EvidenceLimits& limits = {});

// The supports of consecutive steps as one: Empty steps vanish, Chains are
// spliced one level; nothing left gives Empty, anything else a Chain (also
// of a single step).
PathSupport chain_of_steps(std::vector<PathSupport> steps);

}  // namespace vezuzo::evidence
