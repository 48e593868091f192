// Falsification: the edits that make a holding shape stop holding, for the
// repair of a negation that fails because its inner shape holds.

#include <string>

#include "engine/repair/synthesis.h"
#include "engine/repair/synthesis_context.h"

namespace vezuzo::repair::detail {

using evidence::PathSupport;
using evidence::Satisfaction;

namespace {

// Gathers the edges of a support tree with an explicit stack. The last child is taken first, and
// an edge that occurs twice is appended twice.
void collect_edges(const PathSupport& support, std::vector<rdf::Triple>& out) {
  std::vector<const PathSupport*> stack{&support};
  while (!stack.empty()) {
    const PathSupport* s = stack.back();
    stack.pop_back();
    if (s->kind == PathSupport::Kind::Edge) out.push_back(s->edge);
    for (const PathSupport& child : s->children) stack.push_back(&child);
  }
}

// Asks for a break of each listed match and joins them with repair_all: with min 2 and three
// matches, the result is built from three breaks.
RepairNode falsify_count_held(SynthesisContext& ctx, const Satisfaction::CountHeld& count) {
  // Without a positive minimum only an upper bound can have held, and removing matches cannot push
  // a count above it.
  if (!count.min || *count.min == 0) {
    return blocked_node(ctx, RepairBlocker::unsupported("falsify maxCount needs adds"));
  }
  std::vector<RepairNode> breaks;
  for (std::size_t i = 0; i < count.matches.size(); ++i) {
    const auto& match = count.matches[i];
    RepairNode broken =
        at_position(ctx, i, [&] { return synthesize_falsification(ctx, match.satisfaction); });
    // A match whose qualifier cannot be broken (the top shape of "must not
    // have p", say) still stops counting once its edge is gone.
    if (broken.is<RepairNode::Blocked>()) {
      // When the support yields no single edge to delete, the blocked node stays in the list as it
      // is.
      if (auto edge = reached_edge(match.support)) broken = deletion_node(ctx, *edge);
    }
    breaks.push_back(std::move(broken));
  }
  return repair_all(ctx, std::move(breaks));
}

// Each value gives one alternative, since a single value that fails the qualifier already breaks
// the universal.
RepairNode falsify_for_all(SynthesisContext& ctx, const Satisfaction::ForAllHeld& forall) {
  // One value has to stop satisfying the qualifier while staying a value:
  // deleting the edges that reach it would only shrink the universal.
  std::vector<RepairNode> options;
  for (std::size_t i = 0; i < forall.values.size(); ++i) {
    const auto& entry = forall.values[i];
    // The edges that lead to this value count as protected only while its own falsification is
    // built. Cutting the list back to the earlier size keeps them from affecting the next value
    // and keeps the entries of outer calls.
    const std::size_t kept = ctx.protected_edges.size();
    collect_edges(entry.support, ctx.protected_edges);
    options.push_back(
        at_position(ctx, i, [&] { return synthesize_falsification(ctx, entry.satisfaction); }));
    ctx.protected_edges.resize(kept);
  }
  // A universal over no values holds trivially, so there is nothing whose satisfaction could be
  // broken.
  if (forall.values.empty()) {
    return blocked_node(ctx, RepairBlocker::unsupported("falsify a universal needs an addition"));
  }
  return repair_any(ctx, std::move(options));
}

// Picks the rule by the kind of evidence. Conjunction and disjunction swap roles against a repair:
// one broken child ends a conjunction, but a disjunction falls only when all its satisfied
// children are broken.
RepairNode falsify_rule(SynthesisContext& ctx, const Satisfaction& satisfaction) {
  using S = Satisfaction;
  const auto& v = satisfaction.value;
  if (std::holds_alternative<S::Irrefutable>(v)) {
    return blocked_node(ctx, RepairBlocker::unsupported("tautology"));
  }
  if (const auto* atom = std::get_if<S::Atom>(&v)) {
    // An atom is broken by deleting the edge that produced its value. Without such an edge the
    // node itself would have to change, hence the identity blocker.
    auto edge = reached_edge(atom->produced_by);
    if (!edge) return blocked_node(ctx, RepairBlocker{BlockerKind::CannotMutateIdentity, {}});
    return deletion_node(ctx, *edge);
  }
  if (const auto* all = std::get_if<S::AllHeld>(&v)) {
    std::vector<RepairNode> options;
    for (std::size_t i = 0; i < all->children.size(); ++i) {
      options.push_back(
          at_position(ctx, i, [&] { return synthesize_falsification(ctx, all->children[i]); }));
    }
    return repair_any(ctx, std::move(options));
  }
  if (const auto* any = std::get_if<S::AnyHeld>(&v)) {
    std::vector<RepairNode> breaks;
    // Only the satisfied alternatives carry evidence to break; with two of three satisfied, the
    // list gets two entries.
    for (std::size_t i = 0; i < any->satisfied.size(); ++i) {
      breaks.push_back(
          at_position(ctx, i, [&] { return synthesize_falsification(ctx, any->satisfied[i]); }));
    }
    return repair_all(ctx, std::move(breaks));
  }
  if (const auto* count = std::get_if<S::CountHeld>(&v)) return falsify_count_held(ctx, *count);
  if (const auto* forall = std::get_if<S::ForAllHeld>(&v)) return falsify_for_all(ctx, *forall);
  // A negation holds because its inner shape fails, so breaking it means repairing that inner
  // failure. Here the recursion crosses from falsification back to synthesize_repair.
  if (const auto* neg = std::get_if<S::NotHeld>(&v)) {
    if (!neg->inner_fails) {
      return blocked_node(ctx, RepairBlocker::unsupported("negation without evidence"));
    }
    return at_position(ctx, 0, [&] { return synthesize_repair(ctx, *neg->inner_fails); });
  }
  if (const auto* blocked = std::get_if<S::Blocked>(&v)) {
    switch (blocked->reason) {
      case evidence::BlockReason::OpaqueSparql:
        return blocked_node(ctx, RepairBlocker{BlockerKind::OpaqueSparql, {}});
      case evidence::BlockReason::ClosedNeedsAdd:
        return blocked_node(ctx, RepairBlocker::unsupported("closed needs an addition"));
      case evidence::BlockReason::Unsupported:
        return blocked_node(ctx, RepairBlocker::unsupported("relational falsification"));
    }
  }
  // Evidence that none of the tests above returned for ends as a coinductive blocker.
  return blocked_node(ctx, RepairBlocker{BlockerKind::Coinductive, {}});
}

}  // namespace

// Recursive entry point for the rules above: they come back here for each child, so each level
// gets an origin of its own.
RepairNode synthesize_falsification(SynthesisContext& ctx, const Satisfaction& satisfaction) {
  std::optional<rdf::Term> node;
  // Irrefutable evidence is not asked for a node; its origin carries an empty one.
  if (!std::holds_alternative<Satisfaction::Irrefutable>(satisfaction.value)) {
    node = satisfaction.node();
  }
  RepairOrigin origin{ctx.statement,
                      ctx.positions,
                      satisfaction.shape(),
                      std::move(node),
                      EvidenceSide::Satisfaction,
                      evidence::evidence_kind(satisfaction)};
  return with_origin(ctx, std::move(origin), [&] { return falsify_rule(ctx, satisfaction); });
}

}  // namespace vezuzo::repair::detail
