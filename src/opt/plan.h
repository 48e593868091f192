#pragma once
// The execution plan of a normalised schema: the arena with every And and Or
// listing its members cheapest first (static cost, then id), the statements
// in order with their selectors planned (a HasPath onto a TestConst becomes
// PathToConstant), the prefixes and the names. Costs are unsigned 64-bit and
// wrap; a reference that closes a cycle costs 50. Nothing fails; walks use
// explicit stacks.

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <variant>
#include <vector>

#include "algebra/path.h"
#include "algebra/prefixes.h"
#include "algebra/schema.h"
#include "algebra/selector.h"
#include "algebra/shape_arena.h"
#include "algebra/sparql_constraint.h"
#include "rdf/term.h"

namespace vezuzo::opt {

using algebra::ShapeId;

namespace planned_selector {
// The authored selectors, plus the one the planner derives.
using algebra::selector::HasIn;
using algebra::selector::HasOut;
using algebra::selector::HasPath;
using algebra::selector::IsConst;
using algebra::selector::Sparql;
struct PathToConstant {
  algebra::Path path;
  rdf::Term term;
  friend bool operator==(const PathToConstant&, const PathToConstant&) = default;
};
}  // namespace planned_selector

struct PlannedSelector {
  using HasOut = planned_selector::HasOut;
  using HasIn = planned_selector::HasIn;
  using IsConst = planned_selector::IsConst;
  using HasPath = planned_selector::HasPath;
  using PathToConstant = planned_selector::PathToConstant;
  using Sparql = planned_selector::Sparql;
  using Variant = std::variant<HasOut, HasIn, IsConst, HasPath, PathToConstant, Sparql>;

  Variant node;

  template <class T>
  const T* get() const {
    return std::get_if<T>(&node);
  }
  friend bool operator==(const PlannedSelector&, const PlannedSelector&) = default;
};

struct PlannedStatement {
  PlannedSelector selector;
  ShapeId shape = 0;
  friend bool operator==(const PlannedStatement&, const PlannedStatement&) = default;
};

struct ExecutionPlan {
  algebra::ShapeArena arena;
  std::vector<PlannedStatement> statements;
  algebra::Prefixes prefixes;
  std::unordered_map<ShapeId, std::vector<std::string>> names;

  // The names recorded for the shape, or the empty list.
  std::vector<std::string> shape_names(ShapeId id) const;
  // The first (smallest) name, or none.
  std::optional<std::string> shape_name(ShapeId id) const;
};

ExecutionPlan plan_schema(const algebra::Schema& normalized);

// One cost per shape, indexed by id; costed in ascending id order.
std::vector<std::uint64_t> shape_static_costs(const algebra::ShapeArena& arena);

PlannedSelector plan_selector(const algebra::Selector& selector, const algebra::ShapeArena& arena);

}  // namespace vezuzo::opt
