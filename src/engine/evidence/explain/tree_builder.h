#pragma once
// The evidence tree builder: why one node holds or fails one shape, as an
// Evidence tree (a Satisfaction or a Failure). Value tests, relational,
// SPARQL-based and node-expression shapes are decided by the validation
// run's memoised test (the caller's EvaluationContext); negations,
// conjunctions, disjunctions, counts and closed shapes are explained here,
// completely: every child and every counted value is evaluated. A pair met
// again below itself is a Coinductive pass. Evaluation runs on an explicit
// stack, so chains of any length in the data cost heap, not call stack; the
// size of each tree is bounded by EvidenceLimits (an error names the limit).
// A shape id outside the context's arena is refused with an error.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <absl/container/flat_hash_map.h>

#include "algebra/path.h"
#include "algebra/shape_arena.h"
#include "base/result.h"
#include "engine/evidence/evidence.h"
#include "engine/shape_eval/evaluation.h"
#include "engine/evidence/explain/limits.h"
#include "rdf/term.h"

namespace vezuzo::evidence {

using algebra::ShapeId;
using evidence::Evidence;
using evidence::PathSupport;

// A universal constraint of an enclosing conjunction: every value along
// path satisfies shape.
struct Universal {
  algebra::Path path;
  ShapeId shape = 0;
  friend bool operator==(const Universal&, const Universal&) = default;
};

// One conjunct read as a universal constraint: a count with maximum 0 over
// a negated qualifier (annotation wrappers followed on both levels) gives
// (the count's path, the negated shape).
std::optional<Universal> universal_constraint_of(const algebra::ShapeArena& arena, ShapeId child);

// The evidence of shape at node, reached from the root's node along
// reached_by (Id at a root) by the support produced_by (null at a root);
// sibling_universals come from enclosing conjunctions.
base::Result<Evidence> evidence_at(shape_eval::EvaluationContext& ctx, const rdf::Term& node,
                                    ShapeId shape, const algebra::Path& reached_by,
                                    const PathSupport* produced_by,
                                    const std::vector<Universal>& sibling_universals,
                                    const EvidenceLimits& limits = {});

// What the witnesses of one run can share: one copy of each shape atoms
// test. It serves witnesses over one arena (its keys are that arena's ids).
class WitnessShare {
 public:
  const std::shared_ptr<const algebra::Shape>& atom_shape(const algebra::ShapeArena& arena, ShapeId shape);

 private:
  absl::flat_hash_map<ShapeId, std::shared_ptr<const algebra::Shape>> shapes_;
};

// A root evaluation: reached_by Id, no support, no universals; `share`, when
// given, is shared with the run's other witnesses over the same arena.
base::Result<Evidence> evidence_of(shape_eval::EvaluationContext& ctx, const rdf::Term& node,
                                  ShapeId shape, const EvidenceLimits& limits = {},
                                  WitnessShare* share = nullptr);

// "shape id {} is not in the schema ({} shapes)"
std::string unknown_shape_text(ShapeId shape, std::size_t arena_size);

}  // namespace vezuzo::evidence
