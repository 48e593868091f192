#pragma once
// Ordering the literal values of two range bounds, for merging and emptiness
// checks. Bounds are read by the literal rule every comparison uses
// (xsd/literal_rules.h) and ordered only where the order holds for every
// value compared with them: both integers or decimals (and, when distinct,
// still distinct as floats and as doubles), both floats, or both doubles.
// Anything else (an ill-typed bound, a mixed pair, NaN) gives std::nullopt,
// and callers then conclude nothing: the bounds stay apart and each is tested.

#include <compare>
#include <optional>

#include "rdf/term.h"

namespace vezuzo::algebra {

std::optional<std::partial_ordering> compare_bound_values(const rdf::Term& a, const rdf::Term& b);

}  // namespace vezuzo::algebra
