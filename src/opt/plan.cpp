/*
 * Turns a normalised schema into an execution plan by estimating how expensive each shape is to
 * check and ordering conjunctions and disjunctions by that estimate. Costs are worked out once,
 * depth first, from path costs and child costs, then used as the sort key. Sorting replaces member
 * lists in a copy of the arena and leaves ids unchanged, so statements, names and references
 * between shapes carry over as they are.
 */
#include "opt/plan.h"

#include <algorithm>
#include <utility>

#include "opt/path_folds.h"

namespace vezuzo::opt {

using algebra::Shape;
using algebra::ShapeArena;
using algebra::ShapeTag;

namespace {

// Used for a child that is still being costed, where the real value would depend on itself.
constexpr std::uint64_t kCycleCost = 50;
constexpr std::uint64_t kQueryCost = 100;

// The shapes whose costs a shape's cost is built from, in the order they are
// costed.
std::vector<ShapeId> cost_children(const Shape& shape) {
  switch (shape.tag()) {
    case ShapeTag::Annotated: return {shape.get<Shape::Annotated>()->shape};
    case ShapeTag::Not: return {shape.get<Shape::Not>()->shape};
    case ShapeTag::And: return shape.get<Shape::And>()->members;
    case ShapeTag::Or: return shape.get<Shape::Or>()->members;
    case ShapeTag::Count: return {shape.get<Shape::Count>()->qualifier};
    default: return {};
  }
}

// child_costs holds one entry per id from cost_children, in the same order, so the kinds that read
// child_costs[0] must return exactly one child there.
std::uint64_t own_cost(const Shape& shape, const std::vector<std::uint64_t>& child_costs) {
  switch (shape.tag()) {
    case ShapeTag::Top:
    case ShapeTag::Pending: return 0;
    case ShapeTag::TestConst:
    case ShapeTag::TestType:
    case ShapeTag::TestKind: return 1;
    case ShapeTag::Closed: return 4;
    case ShapeTag::Eq: return path_static_cost(shape.get<Shape::Eq>()->path) + 2;
    case ShapeTag::Disj: return path_static_cost(shape.get<Shape::Disj>()->path) + 2;
    case ShapeTag::Lt: return path_static_cost(shape.get<Shape::Lt>()->path) + 2;
    case ShapeTag::Le: return path_static_cost(shape.get<Shape::Le>()->path) + 2;
    case ShapeTag::UniqueLang: return path_static_cost(shape.get<Shape::UniqueLang>()->path) + 1;
    case ShapeTag::Annotated:
    case ShapeTag::Not: return child_costs[0];
    case ShapeTag::And:
    case ShapeTag::Or: {
      std::uint64_t sum = 0;
      for (std::uint64_t c : child_costs) sum += c;
      return sum == 0 ? 1 : sum;
    }
    case ShapeTag::Count:
      // With a qualifier of cost 1 and a path of cost 20 this gives (1 + 1) * 20 = 40; the added 1
      // keeps the path cost when the qualifier costs 0.
      return (child_costs[0] + 1) * path_static_cost(shape.get<Shape::Count>()->path);
    case ShapeTag::Sparql:
    case ShapeTag::Expression: return kQueryCost;
  }
  return 0;
}

}  // namespace

// Costs inside a cycle depend on where it is entered. If shape 0 is a Count over one predicate
// qualified by shape 1, and shape 1 is Not of shape 0, then shape 1 sees 50 and costs 50, and
// shape 0 costs (50 + 1) * 1 = 51. Ascending roots make this repeatable.
std::vector<std::uint64_t> shape_static_costs(const ShapeArena& arena) {
  const std::size_t n = arena.size();
  std::vector<std::uint64_t> known(n, 0);
  std::vector<bool> has_cost(n, false), in_progress(n, false);
  struct Frame {
    ShapeId id;
    std::vector<ShapeId> children;
    std::size_t next;
    std::vector<std::uint64_t> costs;
  };
  std::vector<Frame> stack;
  // Pushing can reallocate the stack, so callers must not use a frame reference after enter.
  auto enter = [&](ShapeId id) {
    in_progress[id] = true;
    stack.push_back(Frame{id, cost_children(arena.at(id)), 0, {}});
  };
  for (std::size_t root = 0; root < n; ++root) {
    if (has_cost[root]) continue;
    enter(static_cast<ShapeId>(root));
    while (!stack.empty()) {
      Frame& f = stack.back();
      if (f.next < f.children.size()) {
        ShapeId c = f.children[f.next++];
        arena.at(c);
        if (has_cost[c]) {
          f.costs.push_back(known[c]);
        } else if (in_progress[c]) {
          f.costs.push_back(kCycleCost);  // closes a cycle; not recorded
        } else {
          enter(c);
        }
        continue;
      }
      std::uint64_t cost = own_cost(arena.at(f.id), f.costs);
      in_progress[f.id] = false;
      has_cost[f.id] = true;
      known[f.id] = cost;
      stack.pop_back();
      if (!stack.empty()) stack.back().costs.push_back(cost);
    }
  }
  return known;
}

PlannedSelector plan_selector(const algebra::Selector& selector, const ShapeArena& arena) {
  using algebra::Selector;
  if (const auto* s = selector.get<Selector::HasOut>()) return {PlannedSelector::HasOut{s->iri}};
  if (const auto* s = selector.get<Selector::HasIn>()) return {PlannedSelector::HasIn{s->iri}};
  if (const auto* s = selector.get<Selector::IsConst>()) return {PlannedSelector::IsConst{s->term}};
  if (const auto* s = selector.get<Selector::HasPath>()) {
    // Looks at the shape directly under the path, so a constant wrapped in another shape keeps the
    // general HasPath form.
    if (const auto* c = arena.at(s->shape).get<Shape::TestConst>()) {
      return {PlannedSelector::PathToConstant{s->path, c->term}};
    }
    return {PlannedSelector::HasPath{s->path, s->shape}};
  }
  // Every other kind has returned by now; a new selector kind needs its own branch above, because
  // the pointer is dereferenced here.
  return {PlannedSelector::Sparql{selector.get<Selector::Sparql>()->target}};
}

ExecutionPlan plan_schema(const algebra::Schema& normalized) {
  ExecutionPlan plan;
  plan.arena = normalized.arena;
  std::vector<std::uint64_t> costs = shape_static_costs(plan.arena);
  auto by_cost = [&costs](ShapeId a, ShapeId b) {
    // Ties fall back to the id, so the order is total and does not depend on the incoming member
    // order.
    if (costs[a] != costs[b]) return costs[a] < costs[b];
    return a < b;
  };
  for (std::size_t i = 0; i < plan.arena.size(); ++i) {
    ShapeId id = static_cast<ShapeId>(i);
    const Shape& shape = plan.arena.at(id);
    if (const auto* a = shape.get<Shape::And>(); a && a->members.size() >= 2) {
      Shape::And sorted = *a;
      std::sort(sorted.members.begin(), sorted.members.end(), by_cost);
      plan.arena.set(id, std::move(sorted));
    } else if (const auto* o = shape.get<Shape::Or>(); o && o->members.size() >= 2) {
      Shape::Or sorted = *o;
      std::sort(sorted.members.begin(), sorted.members.end(), by_cost);
      plan.arena.set(id, std::move(sorted));
    }
  }
  plan.statements.reserve(normalized.statements.size());
  for (const algebra::Statement& s : normalized.statements) {
    plan.statements.push_back({plan_selector(s.selector, plan.arena), s.shape});
  }
  plan.prefixes = normalized.prefixes;
  plan.names = normalized.names;
  return plan;
}

std::vector<std::string> ExecutionPlan::shape_names(ShapeId id) const {
  auto it = names.find(id);
  return it == names.end() ? std::vector<std::string>{} : it->second;
}

std::optional<std::string> ExecutionPlan::shape_name(ShapeId id) const {
  auto it = names.find(id);
  // front is the smallest name only because normalize_schema leaves each list sorted.
  if (it == names.end() || it->second.empty()) return std::nullopt;
  return it->second.front();
}

}  // namespace vezuzo::opt
