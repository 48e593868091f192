#pragma once
// The state of one synthesis and the steps that synthesis and falsification
// share. Internal to the repair library.

#include <cstdint>
#include <map>
#include <optional>
#include <vector>

#include "algebra/shape_arena.h"
#include "engine/evidence/evidence.h"
#include "engine/repair/repair_tree.h"
#include "rdf/triple.h"

namespace vezuzo::repair::detail {

struct SynthesisContext {
  std::optional<std::uint64_t> statement;
  std::vector<std::uint64_t> positions;
  std::vector<RepairOrigin> current_origins;
  const algebra::ShapeArena& arena;
  std::map<NodeId, std::vector<RepairOrigin>> origin_map;
  NodeId next_node_id = 0;
  HoleId next_hole_id = 0;
  std::size_t depth = 0;
  std::size_t max_depth = 0;
  // Edges by which the values of an enclosing universal were reached:
  // deleting one removes a value and can never break the universal.
  std::vector<rdf::Triple> protected_edges;
};

NodeId new_node_id(SynthesisContext& ctx);
RepairNode edits_node(SynthesisContext& ctx, std::vector<RepairEdit> edits, std::vector<Hole> holes);
RepairNode blocked_node(SynthesisContext& ctx, RepairBlocker blocker);
// A single deletion of the edge, or Blocked when the edge is protected.
RepairNode deletion_node(SynthesisContext& ctx, const rdf::Triple& edge);
RepairEdit edge_edit(EditOp op, const rdf::Triple& edge);

RepairNode repair_all(SynthesisContext& ctx, std::vector<RepairNode> children);
RepairNode repair_any(SynthesisContext& ctx, std::vector<RepairNode> children);

RepairNode synthesize_repair(SynthesisContext& ctx, const evidence::Failure& failure);
RepairNode synthesize_falsification(SynthesisContext& ctx, const evidence::Satisfaction& satisfaction);

// Runs rule under origin, one level deeper; past the depth limit the rule
// is not run and a Blocked node names the limit.
template <class Rule>
RepairNode with_origin(SynthesisContext& ctx, RepairOrigin origin, Rule&& rule) {
  std::vector<RepairOrigin> saved = std::move(ctx.current_origins);
  ctx.current_origins = {std::move(origin)};
  RepairNode result;
  if (ctx.depth >= ctx.max_depth) {
    result = blocked_node(ctx, RepairBlocker::unsupported("repair nesting deeper than the limit of " +
                                                          std::to_string(ctx.max_depth) + " levels"));
  } else {
    ++ctx.depth;
    result = rule();
    --ctx.depth;
  }
  ctx.current_origins = std::move(saved);
  return result;
}

// Runs body with position pushed onto the context's positions.
template <class Body>
RepairNode at_position(SynthesisContext& ctx, std::uint64_t position, Body&& body) {
  ctx.positions.push_back(position);
  RepairNode result = body();
  ctx.positions.pop_back();
  return result;
}

}  // namespace vezuzo::repair::detail
