/*
 * Builds property path nodes bottom-up: the operators go through with_operands, which receives one
 * or two moved operands, while the two leaf kinds fill their own field and leave operands empty.
 * Operand counts are fixed by the signatures, so readers can index by kind.
 */
#include "sparql/algebra/property_path.h"

#include <utility>

namespace vezuzo::sparql {

namespace {
PropertyPath with_operands(PathKind kind, std::vector<Box<PropertyPath>> operands) {
  PropertyPath p;
  p.kind = kind;
  p.operands = std::move(operands);
  return p;
}
// Filled with emplace_back because a braced initializer list would copy its elements, and copying
// a Box copies the whole subtree.
std::vector<Box<PropertyPath>> one(PropertyPath a) {
  std::vector<Box<PropertyPath>> v;
  v.emplace_back(std::move(a));
  return v;
}
std::vector<Box<PropertyPath>> two(PropertyPath a, PropertyPath b) {
  std::vector<Box<PropertyPath>> v;
  v.emplace_back(std::move(a));
  v.emplace_back(std::move(b));
  return v;
}
}  // namespace

PropertyPath PropertyPath::make_iri(rdf::Term iri) {
  PropertyPath p;
  p.kind = PathKind::Iri;
  p.iri = std::move(iri);
  return p;
}
PropertyPath PropertyPath::inverse(PropertyPath inner) {
  return with_operands(PathKind::Inverse, one(std::move(inner)));
}
// Nesting is up to the caller: a/b/c needs sequence(sequence(a, b), c).
PropertyPath PropertyPath::sequence(PropertyPath left, PropertyPath right) {
  return with_operands(PathKind::Sequence, two(std::move(left), std::move(right)));
}
PropertyPath PropertyPath::alternative(PropertyPath left, PropertyPath right) {
  return with_operands(PathKind::Alternative, two(std::move(left), std::move(right)));
}
PropertyPath PropertyPath::zero_or_more(PropertyPath inner) {
  return with_operands(PathKind::ZeroOrMore, one(std::move(inner)));
}
PropertyPath PropertyPath::one_or_more(PropertyPath inner) {
  return with_operands(PathKind::OneOrMore, one(std::move(inner)));
}
PropertyPath PropertyPath::zero_or_one(PropertyPath inner) {
  return with_operands(PathKind::ZeroOrOne, one(std::move(inner)));
}
// The steps go into negated, so walks over operands see a leaf.
PropertyPath PropertyPath::negated_set(std::vector<NegatedStep> steps) {
  PropertyPath p;
  p.kind = PathKind::NegatedSet;
  p.negated = std::move(steps);
  return p;
}

}  // namespace vezuzo::sparql
