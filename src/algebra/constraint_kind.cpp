/*
 * Classifies a shape by its tag and turns the resulting kind into a name. Annotated wrappers are
 * peeled off first, then nearly every tag maps straight to one kind. Count is the exception: its
 * bounds, path and qualifier decide between class membership and plain cardinality. Nothing is
 * cached, so each call reads the arena anew.
 */
#include "algebra/constraint_kind.h"

#include "algebra/selector.h"

namespace vezuzo::algebra {

std::string_view constraint_kind_name(ConstraintKind kind) {
  // Indexed by the enum's numeric value without a range check, so the order here must match the
  // declaration of ConstraintKind.
  static constexpr std::string_view kNames[kConstraintKindCount] = {
      "Unknown",   "Top",         "Constant",    "ClassMembership", "ValueType",
      "NodeKind",  "Closed",      "Equals",      "Disjoint",        "LessThan",
      "LessThanOrEquals", "UniqueLang", "Negation", "Conjunction",   "Disjunction",
      "Cardinality", "Sparql",    "Expression"};
  return kNames[static_cast<int>(kind)];
}

namespace {

// A class test is a count over a class path to a constant: at least 1 with no maximum, or at most
// 0 with no minimum. A minimum and maximum of 1 together is a cardinality. The qualifier's own tag
// is tested, so a constant inside an Annotated wrapper doesn't qualify.
bool is_class_count(const ShapeArena& arena, const Shape::Count& count) {
  bool positive = count.min == 1u && !count.max;
  bool negative = !count.min && count.max == 0u;
  if (!(positive || negative) || !is_class_path(count.path)) return false;
  return arena.at(count.qualifier).is<Shape::TestConst>();
}

}  // namespace

ConstraintKind constraint_kind_of(const ShapeArena& arena, ShapeId id) {
  const Shape* shape = &arena.at(id);
  // A cycle of Annotated wrappers has no shape underneath; bound the walk by
  // the arena's size so it cannot loop.
  for (std::size_t steps = 0; auto* a = shape->get<Shape::Annotated>(); ++steps) {
    // A chain without a cycle has fewer wrappers than the arena has shapes, so only a cycle can
    // exceed this bound.
    if (steps > arena.size()) return ConstraintKind::Unknown;
    shape = &arena.at(a->shape);
  }
  switch (shape->tag()) {
    // The loop above has already removed these; the case keeps the switch complete without a
    // default.
    case ShapeTag::Annotated: break;
    case ShapeTag::Pending: return ConstraintKind::Unknown;
    case ShapeTag::Top: return ConstraintKind::Top;
    case ShapeTag::TestConst: return ConstraintKind::Constant;
    case ShapeTag::TestType: return ConstraintKind::ValueType;
    case ShapeTag::TestKind: return ConstraintKind::NodeKind;
    case ShapeTag::Closed: return ConstraintKind::Closed;
    case ShapeTag::Eq: return ConstraintKind::Equals;
    case ShapeTag::Disj: return ConstraintKind::Disjoint;
    case ShapeTag::Lt: return ConstraintKind::LessThan;
    case ShapeTag::Le: return ConstraintKind::LessThanOrEquals;
    case ShapeTag::UniqueLang: return ConstraintKind::UniqueLang;
    case ShapeTag::Not: return ConstraintKind::Negation;
    case ShapeTag::And: return ConstraintKind::Conjunction;
    case ShapeTag::Or: return ConstraintKind::Disjunction;
    case ShapeTag::Count:
      return is_class_count(arena, *shape->get<Shape::Count>()) ? ConstraintKind::ClassMembership
                                                                : ConstraintKind::Cardinality;
    case ShapeTag::Sparql: return ConstraintKind::Sparql;
    case ShapeTag::Expression: return ConstraintKind::Expression;
  }
  return ConstraintKind::Unknown;
}

}  // namespace vezuzo::algebra
