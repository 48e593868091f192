#pragma once
// Normalizer: rewrites the shapes of a source schema into a fresh,
// hash-consed arena: equal shapes share one id, negation is pushed inward,
// conjunctions and disjunctions are flattened, sorted and deduplicated,
// counts over one path and qualifier merge, value types and node kinds
// combine, and trivial shapes become Top or bottom (Not of Top). Members of
// recursive components are copied structurally through placeholders and not
// simplified. Every walk uses an explicit stack, so deep schemas are safe.
// Nothing fails; an id outside an arena is a broken invariant.

#include <cstdint>
#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "algebra/node_expr.h"
#include "algebra/path.h"
#include "algebra/schema.h"
#include "algebra/shape.h"
#include "algebra/shape_arena.h"
#include "opt/strata.h"

namespace vezuzo::opt {

class Normalizer {
 public:
  Normalizer(const algebra::Schema& source, const Strata& strata);
  // The intern table points into the arena: not copyable or movable.
  Normalizer(const Normalizer&) = delete;
  Normalizer& operator=(const Normalizer&) = delete;

  // The new id of a source shape; memoised.
  ShapeId rewrite(ShapeId source_id);
  ShapeId intern(algebra::Shape shape);
  ShapeId top();
  ShapeId bottom();
  bool is_bottom(ShapeId id) const;

  // Operations on ids of the new arena.
  ShapeId and_(const std::vector<ShapeId>& members);
  ShapeId or_(const std::vector<ShapeId>& members);
  ShapeId not_(ShapeId id);
  ShapeId count(algebra::Path path, std::optional<std::uint64_t> min,
                std::optional<std::uint64_t> max, ShapeId qualifier);
  bool complement_present(const std::vector<ShapeId>& members) const;

  // Operations on source values.
  std::vector<ShapeId> rewrite_children(const std::vector<ShapeId>& source_ids);
  algebra::NodeExpr rewrite_node_expr(const algebra::NodeExpr& expr);
  algebra::Selector rewrite_selector(const algebra::Selector& selector);
  algebra::Rule rewrite_rule(const algebra::Rule& rule);

  const algebra::ShapeArena& arena() const { return arena_; }
  // Hands the arena over; the normaliser is done after this.
  algebra::ShapeArena take_arena() { return std::move(arena_); }
  // The new id of a source shape rewritten so far.
  std::optional<ShapeId> memo(ShapeId source_id) const;

 private:
  struct RewriteFrame;
  ShapeId memo_or_zero(ShapeId source_id) const;
  std::vector<ShapeId> children_of(ShapeId source_id) const;
  ShapeId finish_copy(ShapeId source_id, ShapeId placeholder);
  ShapeId finish_rewrite(ShapeId source_id);
  std::optional<ShapeId> negate_directly(ShapeId id);
  ShapeId negate_count(const algebra::Shape::Count& count);

  static constexpr ShapeId kNone = 0xffffffffu;

  algebra::ShapeArena arena_;
  const algebra::Schema& source_;
  std::vector<ShapeId> memo_;
  // Interned ids, hashed and compared by the shape they hold in arena_;
  // a candidate shape is looked up without being copied.
  struct InternHash {
    using is_transparent = void;
    const algebra::ShapeArena* arena;
    std::size_t operator()(ShapeId id) const { return arena->at(id).hash(); }
    std::size_t operator()(const algebra::Shape& s) const { return s.hash(); }
  };
  struct InternEq {
    using is_transparent = void;
    const algebra::ShapeArena* arena;
    bool operator()(ShapeId a, ShapeId b) const { return a == b; }
    bool operator()(ShapeId a, const algebra::Shape& b) const { return arena->at(a) == b; }
    bool operator()(const algebra::Shape& a, ShapeId b) const { return a == arena->at(b); }
  };
  std::unordered_set<ShapeId, InternHash, InternEq> interned_;
  std::vector<bool> recursive_;
  std::vector<bool> in_progress_;  // non-recursive shapes on the rewrite stack
  std::unordered_set<ShapeId> placeholders_;
  std::unordered_map<ShapeId, ShapeId> negations_;
  ShapeId top_ = kNone;
};

}  // namespace vezuzo::opt
