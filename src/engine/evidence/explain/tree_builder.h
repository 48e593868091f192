#pragma once
// The evidence tree builder: why one node holds or fails one shape, as an
// Evidence tree (a Satisfaction or a Failure). Value tests, relational,
// SPARQL-based and node-expression shapes are decided by the validation
// run's memoised test (the caller's EvaluationContext); negations,
// conjunctions, disjunctions, counts and closed shapes are explained here,
// completely: every child and every counted value is evaluated, except that
// the value constants of a disjunction (an sh:in list) or their negations in
// a conjunction are looked up at once and made only where the tree shows
// them, so a list of thousands costs one look-up per value. A pair met
// again below itself is a Coinductive pass. Evaluation runs on an explicit
// stack, so chains of any length in the data cost heap, not call stack; the
// size of each tree is bounded by EvidenceLimits (an error names the limit).
// A shape id outside the context's arena is refused with an error.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/flat_hash_table.h"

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

// What the evidence trees of one run can share: one copy of each shape atoms
// test, and the subtrees below counted values that more than one focus
// reaches the same way (many people working for one organisation explain
// it once). It serves trees over one arena (its keys are that arena's ids
// and paths).
class SubtreeShare {
 public:
  SubtreeShare();
  SubtreeShare(const SubtreeShare&) = delete;
  SubtreeShare& operator=(const SubtreeShare&) = delete;
  ~SubtreeShare();

  const std::shared_ptr<const algebra::Shape>& atom_shape(const algebra::ShapeArena& arena, ShapeId shape);

  // One number per sequence of counted paths from a root: `prev` is the
  // number of the sequence without its last step (0: the root's Id).
  std::uint32_t trail_key(std::uint32_t prev, const algebra::Path* step);

  // A finished subtree that rests on no assumption and no value from above
  // it: its tree, the tree nodes and evaluations it counted, and the pairs
  // it evaluated (a pair already under evaluation would be met differently).
  struct Subtree {
    Evidence evidence;
    std::uint64_t nodes = 0;
    std::uint64_t evaluations = 0;
    std::vector<std::pair<ShapeId, rdf::Term>> pairs;
  };
  const Subtree* subtree(ShapeId shape, const rdf::Term& node, std::uint32_t trail) const;
  // Kept while the run's kept subtrees stay under a total node count; ask
  // has_room first, so a subtree past the bound is never copied (on a deep
  // chain every level would copy all below it).
  bool has_room(std::uint64_t nodes) const { return kept_nodes_ + nodes <= kMaxKeptNodes; }
  void keep_subtree(ShapeId shape, const rdf::Term& node, std::uint32_t trail, Subtree subtree);
  std::size_t kept_subtrees() const { return subtrees_.size(); }

  // The tree builder's working buffers, kept from one witness to the next:
  // made afresh for every focus, their allocations cost more than the walks.
  struct Scratch;
  Scratch& scratch() { return *scratch_; }

 private:
  struct SubtreeKey {
    ShapeId shape = 0;
    std::uint32_t trail = 0;
    rdf::Term node;
    friend bool operator==(const SubtreeKey&, const SubtreeKey&) = default;
    template <class H>
    friend H AbslHashValue(H h, const SubtreeKey& k) {
      return H::combine(std::move(h), k.shape, k.trail, k.node.hash());
    }
  };
  base::FlatHashMap<ShapeId, std::shared_ptr<const algebra::Shape>> shapes_;
  base::FlatHashMap<std::pair<std::uint32_t, const algebra::Path*>, std::uint32_t> trails_;
  // A bound on the copies kept (in tree-budget nodes, some hundred MB at
  // most): past it later subtrees are built again, as without a share.
  static constexpr std::uint64_t kMaxKeptNodes = std::uint64_t{1} << 21;
  base::FlatHashMap<SubtreeKey, Subtree> subtrees_;
  std::uint64_t kept_nodes_ = 0;
  std::unique_ptr<Scratch> scratch_;
};

// The verdicts a tree settled at its root's node without any assumption,
// by shape (holds or not): a caller asking how the root's parts fared reads
// them here instead of evaluating them again.
using RootVerdicts = std::vector<std::pair<ShapeId, bool>>;

// A root evaluation: reached_by Id, no support, no universals; `share`, when
// given, is shared with the run's other witnesses over the same arena;
// `verdicts`, when given, is filled.
base::Result<Evidence> evidence_of(shape_eval::EvaluationContext& ctx, const rdf::Term& node,
                                  ShapeId shape, const EvidenceLimits& limits = {},
                                  SubtreeShare* share = nullptr, RootVerdicts* verdicts = nullptr);

// "shape id {} is not in the schema ({} shapes)"
std::string unknown_shape_text(ShapeId shape, std::size_t arena_size);

}  // namespace vezuzo::evidence
