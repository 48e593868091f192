#pragma once
// The error texts of the JSON readers, built from the found value's
// description ("null", "boolean `true`", "integer `-1`", "floating point
// `1.5`", "string \"x\"", "sequence", "map") and an expectation text.

#include <cstddef>
#include <span>
#include <string>
#include <string_view>

#include "algebra/json/json_value.h"
#include "base/result.h"

namespace vezuzo::algebra::json {

std::string describe_json(const JsonValue& found);

// "invalid type: {found}, expected {expected}"
base::Error invalid_type(const JsonValue& found, std::string_view expected);
base::Error invalid_type_text(std::string_view found_text, std::string_view expected);
// "invalid value: {found}, expected {expected}"
base::Error invalid_value(std::string_view found_text, std::string_view expected);
// "invalid length {n}, expected {expected}"
base::Error invalid_length(std::size_t n, std::string_view expected);
base::Error missing_field(std::string_view key);
base::Error duplicate_field(std::string_view key);
// "unknown variant `{name}`, expected `A` or `B`" / "one of `A`, `B`, `C`".
base::Error unknown_variant(std::string_view name, std::span<const std::string_view> names);
// Nesting past the readers' limit.
base::Error nesting_too_deep(std::size_t limit);

}  // namespace vezuzo::algebra::json
