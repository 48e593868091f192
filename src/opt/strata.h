#pragma once
// Stratification: the shape dependency graph of a schema's arena, its strongly
// connected components in evaluation order (every component after the ones it
// uses), and whether each recursive component is consistent with respect to
// negation. Pure functions; nothing fails. Walks use explicit stacks, so
// arenas of any depth are safe.

#include <cstdint>
#include <string>
#include <unordered_set>
#include <vector>

#include "algebra/schema.h"
#include "algebra/shape_arena.h"
#include "algebra/shape_id.h"

namespace vezuzo::opt {

using algebra::ShapeId;

struct ShapeDependency {
  ShapeId source = 0;
  ShapeId target = 0;
  bool negative = false;
  friend bool operator==(const ShapeDependency&, const ShapeDependency&) = default;
};

struct StrataComponent {
  std::vector<ShapeId> members;  // ascending, never empty
  bool recursive = false;
  bool consistent = true;
  friend bool operator==(const StrataComponent&, const StrataComponent&) = default;
};

struct Strata {
  std::vector<StrataComponent> components;  // evaluation order
  bool stratifiable = true;
};

// Every use of a shape by another, shapes visited in id order, duplicates kept.
std::vector<ShapeDependency> shape_dependencies(const algebra::ShapeArena& arena);

Strata compute_strata(const algebra::Schema& schema);

// Two-colouring of the component under the signs of its internal dependencies:
// false when some cycle passes through an odd number of negative uses.
bool component_polarity_consistent(const std::unordered_set<ShapeId>& members,
                                   const std::vector<ShapeDependency>& dependencies);

// "non-stratifiable schema (recursion through negation): {ex:A, ex:B}; {negation @7}";
// members named by name, then source node, then kind label and id.
std::string format_non_stratifiable_error(const std::vector<std::vector<ShapeId>>& failing,
                                          const algebra::Schema& schema);

// The evidence tree builder's failure: the inconsistent components' members, in
// component order, rendered by id ("{3 5}").
struct NonStratifiableError {
  std::vector<std::vector<ShapeId>> components;

  static NonStratifiableError from(const Strata& strata);
  std::string text() const;
};

}  // namespace vezuzo::opt
