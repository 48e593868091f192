#pragma once
// Repair synthesis: turns the Failure tree of a focus witness into a repair
// tree. Reads the evidence and the shape arena only: never the data graph,
// never validates, reports no errors. Every impossibility becomes a Blocked
// node; nesting deeper than the limit becomes a Blocked node whose text
// names the limit. Ids restart at 0 in every tree; children get their ids
// before their parents.

#include <cstddef>
#include <optional>

#include "algebra/shape_arena.h"
#include "engine/evidence/evidence.h"
#include "engine/repair/repair_tree.h"
#include "rdf/triple.h"

namespace vezuzo::repair {

struct SynthesisLimits {
  // Evidence nodes nested deeper than this are not repaired.
  std::size_t max_depth = 1000;
};

RepairTree repair_tree_for_failure(const evidence::FocusFailure& witness,
                                   const algebra::ShapeArena& arena,
                                   const SynthesisLimits& limits = {});

// The edge a support ends in: an Edge itself, the last step of a Chain, the
// first route of an Alt; none for Empty and empty lists.
std::optional<rdf::Triple> reached_edge(const evidence::PathSupport& support);

}  // namespace vezuzo::repair
