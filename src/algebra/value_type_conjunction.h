#pragma once
// Conjunction of value tests. value_type_and only flattens (one level) and
// drops Any; normalize_value_type merges datatypes, range bounds and length
// bounds and answers std::nullopt when no node can pass. Bounds are ordered
// only as bound_compare.h allows; bounds that cannot be ordered are kept
// apart as their own range conjuncts. Nothing fails.

#include <optional>
#include <vector>

#include "algebra/value_type.h"

namespace vezuzo::algebra {

enum class RangeEnd { Lower, Upper };

ValueType value_type_and(std::vector<ValueType> members);

std::optional<ValueType> normalize_value_type(const ValueType& value_type);

// Merges a new bound into the one kept for an end; a bound that cannot be
// ordered against the kept one is appended to others as its own range.
Bound merge_range_bound(std::optional<Bound> kept, Bound incoming, RangeEnd end,
                        std::vector<ValueType>& others);

}  // namespace vezuzo::algebra
