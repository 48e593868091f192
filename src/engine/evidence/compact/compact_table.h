#pragma once
// Hash-consing table of JSON values for the encoder, and the value equality
// it needs: numbers equal only within one kind (unsigned, negative integer,
// floating point), so 1 and 1.0 stay apart. Hashing and equality walk values
// with explicit stacks.

#include <cstdint>
#include <unordered_map>
#include <utility>
#include <vector>

#include "algebra/json/json_value.h"

namespace vezuzo::evidence {

using algebra::json::JsonValue;

bool same_json_value(const JsonValue& a, const JsonValue& b);
std::uint64_t json_value_hash(const JsonValue& value);

struct CompactTable {
  // Distinct values in order of first insertion; a position never changes.
  std::vector<JsonValue> values;
  std::unordered_map<std::uint64_t, std::vector<std::uint32_t>> index;
};

// The value's position, and whether it was added.
std::pair<std::uint32_t, bool> compact_table_insert(CompactTable& table, JsonValue value);

}  // namespace vezuzo::evidence
