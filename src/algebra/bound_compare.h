#pragma once
// Ordering the literal values of two range bounds, for merging and emptiness
// checks. Bounds are read as XSD values and ordered as the value comparison
// orders them (integers and decimals exactly, float and double by IEEE
// rules). A bound that is not a well-formed numeric literal, or a pair the
// comparison leaves unordered (NaN), gives std::nullopt, and callers then
// conclude nothing.

#include <compare>
#include <optional>

#include "rdf/term.h"

namespace vezuzo::algebra {

std::optional<std::partial_ordering> compare_bound_values(const rdf::Term& a, const rdf::Term& b);

}  // namespace vezuzo::algebra
