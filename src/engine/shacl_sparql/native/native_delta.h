#pragma once
// The pieces of the semi-naive delta computation behind native_delta_foci,
// open for tests: the slots of a pattern and the greedy choice of the next
// pattern to join.

#include <cstddef>
#include <optional>
#include <vector>

#include "base/flat_hash_table.h"
#include "opt/sparql_native/native_plan.h"

namespace vezuzo::shacl_sparql {

using SlotSet = base::FlatHashSet<opt::sparql_native::Slot>;

SlotSet pattern_variables(const opt::sparql_native::TripleScan& pattern);

// Position within `remaining` (indexes into `patterns`) of the pattern that
// shares the most slots with `bound`, the last of equals; none when no
// remaining pattern shares a slot.
std::optional<std::size_t> pick_next_pattern(
    const std::vector<std::size_t>& remaining,
    const std::vector<const opt::sparql_native::TripleScan*>& patterns, const SlotSet& bound);

}  // namespace vezuzo::shacl_sparql
