/*
 * Turns a failure tree into a repair tree in one recursive walk. repair_tree_for_failure sets up
 * the context, synthesize_repair records an origin and hands the failure to the rule for its kind,
 * and the rules recurse into nested evidence and join the results with repair_all or repair_any.
 * The context is shared by the whole walk: it hands out node and hole ids and carries the
 * positions, the current origin and the protected edges. Recursion into nested evidence goes
 * through at_position, so that recorded paths match the place of the child.
 */
#include "engine/repair/synthesis.h"

#include <algorithm>
#include <set>
#include <string>

#include "engine/repair/synthesis_context.h"

namespace vezuzo::repair {

using evidence::Failure;
using evidence::PathSupport;

// Descends in a loop, so a deeply nested support costs no stack. A chain of (a p b) and (b q c)
// gives (b q c), the edge that holds the value c. A chain whose last step is Empty gives none,
// even when earlier steps have edges.
std::optional<rdf::Triple> reached_edge(const PathSupport& support) {
  const PathSupport* s = &support;
  while (true) {
    switch (s->kind) {
      case PathSupport::Kind::Empty: return std::nullopt;
      case PathSupport::Kind::Edge: return s->edge;
      case PathSupport::Kind::Chain:
        if (s->children.empty()) return std::nullopt;
        s = &s->children.back();
        break;
      case PathSupport::Kind::Alt:
        if (s->children.empty()) return std::nullopt;
        s = &s->children.front();
        break;
    }
  }
}

namespace detail {

// Files the current origin under the new id straight away. Nodes that a combiner later discards
// keep their entry in origin_map, which is why repair_tree_for_failure filters the map at the end.
NodeId new_node_id(SynthesisContext& ctx) {
  NodeId id = ctx.next_node_id++;
  if (!ctx.current_origins.empty()) ctx.origin_map[id] = ctx.current_origins;
  return id;
}

RepairNode edits_node(SynthesisContext& ctx, std::vector<RepairEdit> edits, std::vector<Hole> holes) {
  RepairNode n{0, RepairNode::Edits{std::move(edits), std::move(holes)}};
  n.id = new_node_id(ctx);
  return n;
}

RepairNode blocked_node(SynthesisContext& ctx, RepairBlocker blocker) {
  RepairNode n{0, RepairNode::Blocked{std::move(blocker)}};
  n.id = new_node_id(ctx);
  return n;
}

RepairEdit edge_edit(EditOp op, const rdf::Triple& edge) {
  return RepairEdit{op, TermOrHole::term(edge.subject), TermOrHole::term(edge.predicate),
                    TermOrHole::term(edge.object)};
}

RepairNode deletion_node(SynthesisContext& ctx, const rdf::Triple& edge) {
  // Compares whole triples, so another edge to the same object can still be deleted. The list
  // starts empty in repair_tree_for_failure and matters only once an edge has been added during
  // the walk.
  if (std::find(ctx.protected_edges.begin(), ctx.protected_edges.end(), edge) !=
      ctx.protected_edges.end()) {
    return blocked_node(ctx, RepairBlocker::unsupported("falsify a universal needs an addition"));
  }
  return edits_node(ctx, {edge_edit(EditOp::Delete, edge)}, {});
}

// A conjunction needs all of its parts, so the first blocked child blocks the whole. Noops are
// dropped, and an empty remainder is a Noop. A single remaining child is returned as it is, with
// its own id and origins, which keeps All at two or more children: [Noop, E1, E2] gives All(E1,
// E2), and [E1, Blocked] gives Blocked.
RepairNode repair_all(SynthesisContext& ctx, std::vector<RepairNode> children) {
  std::vector<RepairNode> kept;
  for (RepairNode& child : children) {
    if (child.is<RepairNode::Noop>()) continue;
    if (const auto* b = child.get<RepairNode::Blocked>()) {
      RepairBlocker blocker = b->blocker;
      return blocked_node(ctx, std::move(blocker));
    }
    kept.push_back(std::move(child));
  }
  if (kept.empty()) return RepairNode{new_node_id(ctx), RepairNode::Noop{}};
  if (kept.size() == 1) return std::move(kept.front());
  RepairNode n{0, RepairNode::All{std::move(kept)}};
  n.id = new_node_id(ctx);
  return n;
}

// One usable option is enough, so blocked children are dropped while another remains. A Noop stays
// as an option, unlike in repair_all. An empty list gives a Noop, so a caller for whom no options
// means impossible has to test for that before calling.
RepairNode repair_any(SynthesisContext& ctx, std::vector<RepairNode> children) {
  const bool had_children = !children.empty();
  std::optional<RepairBlocker> last_blocker;
  std::vector<RepairNode> kept;
  for (RepairNode& child : children) {
    if (const auto* b = child.get<RepairNode::Blocked>()) {
      last_blocker = b->blocker;
      continue;
    }
    kept.push_back(std::move(child));
  }
  if (kept.size() == 1) return std::move(kept.front());
  if (kept.size() >= 2) {
    RepairNode n{0, RepairNode::Any{std::move(kept)}};
    n.id = new_node_id(ctx);
    return n;
  }
  if (!had_children) return RepairNode{new_node_id(ctx), RepairNode::Noop{}};
  // Reached only when there were children and all were blocked, so last_blocker is set; the last
  // one seen is reported.
  return blocked_node(ctx, std::move(*last_blocker));
}

namespace {

// Shape ids are indexes into the arena. An id out of range gives null, which callers must handle.
const algebra::Shape* shape_at(const SynthesisContext& ctx, ShapeId id) {
  return id < ctx.arena.size() ? &ctx.arena.shapes()[id] : nullptr;
}

// The value tests of a shape made only of value tests joined by
// conjunctions (through annotation wrappers); false when anything else is
// among them.
bool collect_value_types(const SynthesisContext& ctx, ShapeId id, int depth,
                         std::vector<algebra::ValueType>& out) {
  const algebra::Shape* shape = shape_at(ctx, id);
  // The depth cap ends the recursion even if shapes refer back to one another. On false, out may
  // already hold some tests, so the caller must discard it.
  if (!shape || depth > 16) return false;
  if (const auto* t = shape->get<algebra::Shape::TestType>()) {
    out.push_back(t->value_type);
    return true;
  }
  // Top accepts everything: it adds no test but does not spoil the conjunction either.
  if (shape->is<algebra::Shape::Top>()) return true;
  if (const auto* a = shape->get<algebra::Shape::Annotated>()) {
    return collect_value_types(ctx, a->shape, depth + 1, out);
  }
  if (const auto* all = shape->get<algebra::Shape::And>()) {
    for (ShapeId member : all->members) {
      if (!collect_value_types(ctx, member, depth + 1, out)) return false;
    }
    return true;
  }
  return false;
}

// One value test standing for several shapes when they are all value tests.
std::optional<HoleConstraint> value_type_constraint(const SynthesisContext& ctx,
                                                   const std::vector<ShapeId>& shapes) {
  std::vector<algebra::ValueType> types;
  for (ShapeId id : shapes) {
    if (!collect_value_types(ctx, id, 0, types)) return std::nullopt;
  }
  // Shapes that are all Top get here with no tests. There is nothing to express as a value test,
  // so the caller picks the constraint.
  if (types.empty()) return std::nullopt;
  if (types.size() == 1) return HoleConstraint{hole::MatchesValueType{std::move(types.front())}};
  return HoleConstraint{
      hole::MatchesValueType{algebra::ValueType(algebra::ValueType::And{std::move(types)})}};
}

// The constraint a replacement value must meet to pass the test shape.
HoleConstraint constraint_for_shape(const SynthesisContext& ctx, ShapeId id) {
  const algebra::Shape* shape = shape_at(ctx, id);
  if (shape) {
    if (const auto* c = shape->get<algebra::Shape::TestConst>()) return {hole::Equals{c->term}};
    if (const auto* t = shape->get<algebra::Shape::TestType>()) {
      return {hole::MatchesValueType{t->value_type}};
    }
    if (const auto* k = shape->get<algebra::Shape::TestKind>()) {
      return {hole::MatchesNodeKind{k->kinds}};
    }
  }
  // Finds value tests beneath annotations and conjunctions, which the direct checks above miss.
  // Anything else, a bare Top included, falls through to ConformsTo with the shape's id.
  if (auto tests = value_type_constraint(ctx, {id})) return std::move(*tests);
  return {hole::ConformsTo{id}};
}

// Replaces the failing value: for value 5 on edge (a p 5) the node deletes (a p 5) and adds (a p
// ?h), with ?h constrained by the failed test. A value with no edge behind it, such as the focus
// node itself, cannot be swapped, so the result is Blocked.
RepairNode repair_atom(SynthesisContext& ctx, const Failure::Atom& atom) {
  std::optional<rdf::Triple> edge;
  if (atom.produced_by) edge = reached_edge(*atom.produced_by);
  if (!edge) return blocked_node(ctx, RepairBlocker{BlockerKind::CannotMutateIdentity, {}});
  const HoleId h = ctx.next_hole_id++;
  HoleConstraint constraint = constraint_for_shape(ctx, atom.shape);
  RepairEdit add{EditOp::Add, TermOrHole::term(edge->subject), TermOrHole::term(edge->predicate),
                 TermOrHole::hole(h)};
  // Reached along an inverse step: the failing value is the subject.
  if (atom.node == edge->subject && !(atom.node == edge->object)) {
    // For (x p a) with x failing, the addition becomes (?h p a). In a self-loop both ends are the
    // failing value, and the hole stays in object position.
    add.subject = TermOrHole::hole(h);
    add.object = TermOrHole::term(edge->object);
  }
  return edits_node(ctx, {edge_edit(EditOp::Delete, *edge), std::move(add)},
                    {Hole{h, std::move(constraint)}});
}

// Each offending pair is separated by one deletion, chosen among the edges that carry its values,
// and all pairs must be separated.
RepairNode repair_relational(SynthesisContext& ctx, const Failure::Relational& rel) {
  using evidence::RelKind;
  if (rel.kind == RelKind::Eq) {
    return blocked_node(ctx, RepairBlocker::unsupported("sh:equals reconciliation"));
  }
  std::vector<RepairNode> per_pair;
  for (const auto& [a, b] : rel.offending) {
    std::vector<RepairNode> options;
    // Adds one option for each support of v that ends in an edge, so a value may yield none, one
    // or several.
    auto delete_entries = [&](const std::vector<evidence::TermSupport>& list, const rdf::Term& v) {
      for (const auto& [value, support] : list) {
        if (!(value == v)) continue;
        if (auto edge = reached_edge(support)) options.push_back(deletion_node(ctx, *edge));
      }
    };
    delete_entries(rel.lhs, a);
    // In a disjointness failure the shared value a sits on both sides, so (n p a) and (n q a)
    // become two alternatives. For UniqueLang both values of the pair come from lhs and either may
    // go. For other kinds only the left value is offered.
    if (rel.kind == RelKind::Disj) delete_entries(rel.rhs, a);
    if (rel.kind == RelKind::UniqueLang) delete_entries(rel.lhs, b);
    // A pair none of whose values hangs on an edge cannot be separated by
    // deleting data; an empty choice would claim nothing needs to change.
    per_pair.push_back(options.empty()
                           ? blocked_node(ctx, RepairBlocker{BlockerKind::CannotMutateIdentity, {}})
                           : repair_any(ctx, std::move(options)));
  }
  return repair_all(ctx, std::move(per_pair));
}

// The edits that lay the path from node to the value hole, with the
// intermediate FreshNode holes; none when the path has no single route.
std::optional<std::pair<std::vector<RepairEdit>, std::vector<Hole>>> materialise_path(
    SynthesisContext& ctx, const algebra::Path& full_path, const rdf::Term& node, HoleId value) {
  using algebra::PathKind;
  // A star is met by a single pass of its inner path, so outer stars are peeled off and one pass
  // is laid.
  const algebra::Path* path = &full_path;
  while (path->is(PathKind::Star)) path = &path->inner();
  auto is_inverse_pred = [](const algebra::Path& p) {
    return p.is(PathKind::Inverse) && p.inner().is(PathKind::Pred);
  };
  std::vector<const algebra::Path*> steps;
  if (path->is(PathKind::Pred) || is_inverse_pred(*path)) {
    steps.push_back(path);
  } else if (path->is(PathKind::Seq)) {
    // A star also matches zero steps, so trailing stars need no edges: p followed by q* is laid as
    // p alone.
    for (const algebra::Path& p : path->parts()) steps.push_back(&p);
    while (!steps.empty() && steps.back()->is(PathKind::Star)) steps.pop_back();
    if (steps.empty()) return std::nullopt;
  } else {
    return std::nullopt;
  }
  std::vector<RepairEdit> edits;
  std::vector<Hole> fresh;
  TermOrHole current = TermOrHole::term(node);
  for (std::size_t i = 0; i < steps.size(); ++i) {
    const algebra::Path& step = *steps[i];
    // Only plain and inverse predicates can be laid, so a star before the last plain step ends the
    // attempt. Hole ids drawn by then are not given back, and hole ids may therefore have gaps.
    if (!step.is(PathKind::Pred) && !is_inverse_pred(step)) return std::nullopt;
    TermOrHole target = TermOrHole::hole(value);
    // Every step but the last ends in a fresh node. From n, the path p then inverse q gives (n p
    // ?f) and (?v q ?f).
    if (i + 1 < steps.size()) {
      const HoleId f = ctx.next_hole_id++;
      fresh.push_back(Hole{f, {hole::FreshNode{}}});
      target = TermOrHole::hole(f);
    }
    if (step.is(PathKind::Pred)) {
      edits.push_back(RepairEdit{EditOp::Add, current, TermOrHole::term(step.iri()), target});
    } else {
      edits.push_back(RepairEdit{EditOp::Add, target, TermOrHole::term(step.inner().iri()), current});
    }
    current = target;
  }
  return std::make_pair(std::move(edits), std::move(fresh));
}

RepairNode repair_count_low(SynthesisContext& ctx, const Failure::CountLow& low) {
  // Drawn before the path is laid, so the value hole has a lower id than the intermediate holes,
  // although it is declared after them.
  const HoleId v = ctx.next_hole_id++;
  std::vector<ShapeId> shapes;
  auto collect = [&](ShapeId id) {
    const algebra::Shape* s = shape_at(ctx, id);
    // Top and Pending put no constraint on the new value.
    if (s && (s->is<algebra::Shape::Top>() || s->is<algebra::Shape::Pending>())) return;
    if (std::find(shapes.begin(), shapes.end(), id) == shapes.end()) shapes.push_back(id);
  };
  // A new value must meet the count's own qualifier and the sibling qualifiers together;
  // duplicates are collected once.
  collect(low.qualifier);
  for (ShapeId id : low.sibling_qualifiers) collect(id);
  HoleConstraint constraint{hole::AnyNode{}};
  if (shapes.size() == 1) constraint = constraint_for_shape(ctx, shapes.front());
  if (shapes.size() >= 2) {
    auto tests = value_type_constraint(ctx, shapes);
    constraint = tests ? std::move(*tests) : HoleConstraint{hole::ConformsToAll{shapes}};
  }

  auto laid = materialise_path(ctx, low.path, low.node, v);
  if (!laid) return blocked_node(ctx, RepairBlocker::unsupported("path materialization"));
  std::vector<Hole> holes = std::move(laid->second);
  holes.push_back(Hole{v, std::move(constraint)});
  RepairNode edits = edits_node(ctx, std::move(laid->first), std::move(holes));
  // With min 3 and have 1, two values are missing and the repeat is <2..>. The comparison keeps
  // the unsigned subtraction from wrapping.
  const std::uint64_t missing = low.min > low.have ? low.min - low.have : 0;
  RepairNode repeat{0, RepairNode::Repeat(missing, std::nullopt, std::move(edits))};
  repeat.id = new_node_id(ctx);
  return repeat;
}

RepairNode repair_count_high(SynthesisContext& ctx, const Failure::CountHigh& high) {
  // When values come with explanations, each gets its own repair and all are needed; high.max
  // plays no part on this branch.
  if (!high.per_value.empty()) {
    std::vector<RepairNode> repairs;
    for (std::size_t i = 0; i < high.per_value.size(); ++i) {
      repairs.push_back(at_position(ctx, i, [&] {
        return synthesize_repair(ctx, high.per_value[i].second);
      }));
    }
    // A qualifying value without an explanation (assumed to hold through
    // recursion) still counts: with a maximum of 0 it has to go.
    for (const auto& [value, support] : high.matched) {
      const bool explained = std::any_of(high.per_value.begin(), high.per_value.end(),
                                         [&](const auto& entry) { return entry.first == value; });
      if (explained) continue;
      auto edge = reached_edge(support);
      // No nested failure exists to point at, so these nodes carry the origin of the count itself.
      repairs.push_back(edge ? deletion_node(ctx, *edge)
                             : blocked_node(ctx, RepairBlocker{BlockerKind::CannotMutateIdentity, {}}));
    }
    return repair_all(ctx, std::move(repairs));
  }
  // Also guards the subtraction below, which would wrap if fewer values matched than the maximum.
  if (high.matched.size() <= high.max) {
    return blocked_node(ctx, RepairBlocker::unsupported("maxCount: nothing to delete"));
  }
  // Only with a single predicate does each value hang on an edge (node p value), which one
  // deletion with a hole as object can describe.
  if (!high.path.is(algebra::PathKind::Pred)) {
    return blocked_node(ctx, RepairBlocker::unsupported("maxCount over a compound path"));
  }
  const HoleId h = ctx.next_hole_id++;
  hole::OneOf values;
  for (const auto& entry : high.matched) values.terms.push_back(entry.first);
  RepairNode edits = edits_node(
      ctx,
      {RepairEdit{EditOp::Delete, TermOrHole::term(high.node), TermOrHole::term(high.path.iri()),
                  TermOrHole::hole(h)}},
      {Hole{h, {std::move(values)}}});
  // With 5 matches and a maximum of 3, the deletion is repeated exactly twice, each time choosing
  // among the 5 matched values.
  const std::uint64_t excess = high.matched.size() - high.max;
  RepairNode repeat{0, RepairNode::Repeat(excess, excess, std::move(edits))};
  repeat.id = new_node_id(ctx);
  return repeat;
}

RepairNode repair_failure_rule(SynthesisContext& ctx, const Failure& failure) {
  if (const auto* atom = std::get_if<Failure::Atom>(&failure.value)) return repair_atom(ctx, *atom);
  if (const auto* rel = std::get_if<Failure::Relational>(&failure.value)) {
    return repair_relational(ctx, *rel);
  }
  if (const auto* closed = std::get_if<Failure::Closed>(&failure.value)) {
    std::vector<RepairEdit> edits;
    for (const auto& [predicate, object] : closed->offenders) {
      edits.push_back(RepairEdit{EditOp::Delete, TermOrHole::term(closed->node),
                                 TermOrHole::term(predicate), TermOrHole::term(object)});
    }
    // The offending triples go in one Edits node without holes: any left behind would keep the
    // closed shape failing.
    return edits_node(ctx, std::move(edits), {});
  }
  if (const auto* neg = std::get_if<Failure::Not>(&failure.value)) {
    if (!neg->inner) return blocked_node(ctx, RepairBlocker::unsupported("negation without evidence"));
    // The inner shape holds, which is why the negation fails, so the direction flips and the walk
    // goes on by falsifying it.
    return at_position(ctx, 0, [&] { return synthesize_falsification(ctx, *neg->inner); });
  }
  if (const auto* all = std::get_if<Failure::All>(&failure.value)) {
    std::vector<RepairNode> repairs;
    for (std::size_t i = 0; i < all->failed.size(); ++i) {
      // The position is the index within the failed list, not within the authored conjunction.
      repairs.push_back(at_position(ctx, i, [&] { return synthesize_repair(ctx, all->failed[i]); }));
    }
    return repair_all(ctx, std::move(repairs));
  }
  if (const auto* any = std::get_if<Failure::Any>(&failure.value)) {
    // An empty disjunction is false whatever the data holds.
    if (any->branches.empty()) return blocked_node(ctx, RepairBlocker::unsupported("empty disjunction"));
    std::vector<RepairNode> repairs;
    for (std::size_t i = 0; i < any->branches.size(); ++i) {
      repairs.push_back(at_position(ctx, i, [&] { return synthesize_repair(ctx, any->branches[i]); }));
    }
    return repair_any(ctx, std::move(repairs));
  }
  if (const auto* low = std::get_if<Failure::CountLow>(&failure.value)) {
    return repair_count_low(ctx, *low);
  }
  if (const auto* high = std::get_if<Failure::CountHigh>(&failure.value)) {
    return repair_count_high(ctx, *high);
  }
  return blocked_node(ctx, RepairBlocker{BlockerKind::OpaqueSparql, {}});
}

}  // namespace

// Nested failures must come through here too: with_origin counts the depth and sets the origin for
// the nodes the rule creates. It restores the outer origin afterwards, so a parent node built
// after its children still gets its own.
RepairNode synthesize_repair(SynthesisContext& ctx, const Failure& failure) {
  RepairOrigin origin{ctx.statement,        ctx.positions, failure.shape(), failure.node(),
                      EvidenceSide::Failure, evidence::evidence_kind(failure)};
  return with_origin(ctx, std::move(origin), [&] { return repair_failure_rule(ctx, failure); });
}

}  // namespace detail

RepairTree repair_tree_for_failure(const evidence::FocusFailure& witness,
                                   const algebra::ShapeArena& arena, const SynthesisLimits& limits) {
  // Both id counters and the depth keep their defaults of 0. The kNoStatement marker becomes an
  // absent statement id.
  detail::SynthesisContext ctx{
      .statement = witness.statement == evidence::kNoStatement
                       ? std::nullopt
                       : std::optional<std::uint64_t>(witness.statement),
      .positions = {},
      .current_origins = {},
      .arena = arena,
      .origin_map = {},
      .max_depth = limits.max_depth,
      .protected_edges = {},
  };
  RepairTree tree;
  tree.root = detail::synthesize_repair(ctx, witness.failure);
  // Copies origins only for nodes that survived. If an Any drops Blocked#0 and returns Edits#1,
  // the root has id 1 and the entry for 0 is left behind, so ids in a tree may have gaps.
  for (NodeId id : collect_node_ids(tree.root)) {
    auto it = ctx.origin_map.find(id);
    if (it != ctx.origin_map.end()) tree.origins.emplace(id, std::move(it->second));
  }
  return tree;
}

}  // namespace vezuzo::repair
