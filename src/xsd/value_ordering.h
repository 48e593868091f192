#pragma once
// ValueOrdering: the outcome of comparing two values, a total three-way answer
// plus Incomparable for pairs that have no order (NaN, P1M against P30D, a
// date with a time zone against one without when the zones disagree).

#include <cstdint>

namespace vezuzo::xsd {

enum class ValueOrdering : std::uint8_t { Less, Equal, Greater, Incomparable };

inline ValueOrdering ordering_from_sign(int c) {
  return c < 0 ? ValueOrdering::Less : (c > 0 ? ValueOrdering::Greater : ValueOrdering::Equal);
}

}  // namespace vezuzo::xsd
