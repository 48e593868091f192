#pragma once
// Property paths as their own tree: an IRI, ^p, p1/p2, p1|p2, p*, p+, p? and
// negated property sets !(a|^b). Sequences and alternatives are binary and
// left-nested as written: a/b/c is ((a/b)/c).

#include <cstdint>
#include <vector>

#include "rdf/term.h"
#include "sparql/algebra/box.h"

namespace vezuzo::sparql {

enum class PathKind : std::uint8_t {
  Iri,
  Inverse,
  Sequence,
  Alternative,
  ZeroOrMore,
  OneOrMore,
  ZeroOrOne,
  NegatedSet,
};

// One member of a negated property set; inverse for "^iri".
struct NegatedStep {
  rdf::Term iri;
  bool inverse = false;
  friend bool operator==(const NegatedStep&, const NegatedStep&) = default;
};

struct PropertyPath {
  PathKind kind = PathKind::Iri;
  rdf::Term iri;                         // Iri
  std::vector<Box<PropertyPath>> operands;  // one for unary kinds, two for binary
  std::vector<NegatedStep> negated;      // NegatedSet, in written order

  static PropertyPath make_iri(rdf::Term iri);
  static PropertyPath inverse(PropertyPath inner);
  static PropertyPath sequence(PropertyPath left, PropertyPath right);
  static PropertyPath alternative(PropertyPath left, PropertyPath right);
  static PropertyPath zero_or_more(PropertyPath inner);
  static PropertyPath one_or_more(PropertyPath inner);
  static PropertyPath zero_or_one(PropertyPath inner);
  static PropertyPath negated_set(std::vector<NegatedStep> steps);

  const PropertyPath& operand(std::size_t i = 0) const { return *operands[i]; }
  PropertyPath& operand(std::size_t i = 0) { return *operands[i]; }
  friend bool operator==(const PropertyPath&, const PropertyPath&) = default;
};

}  // namespace vezuzo::sparql
