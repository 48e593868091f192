#pragma once
// ConstraintKind: the eighteen stable kinds of a shape (Unknown = 0 ...
// Expression = 17), shared with the Python enumeration of the same name.
// constraint_kind_of looks through Annotated wrappers; an id out of range is
// a broken invariant.

#include <cstdint>
#include <string_view>

#include "algebra/shape_arena.h"
#include "algebra/shape_id.h"

namespace vezuzo::algebra {

enum class ConstraintKind : std::uint8_t {
  Unknown = 0,
  Top = 1,
  Constant = 2,
  ClassMembership = 3,
  ValueType = 4,
  NodeKind = 5,
  Closed = 6,
  Equals = 7,
  Disjoint = 8,
  LessThan = 9,
  LessThanOrEquals = 10,
  UniqueLang = 11,
  Negation = 12,
  Conjunction = 13,
  Disjunction = 14,
  Cardinality = 15,
  Sparql = 16,
  Expression = 17,
};

inline constexpr int kConstraintKindCount = 18;

// The kind's name exactly as written ("ClassMembership").
std::string_view constraint_kind_name(ConstraintKind kind);

ConstraintKind constraint_kind_of(const ShapeArena& arena, ShapeId id);

}  // namespace vezuzo::algebra
