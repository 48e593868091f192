#pragma once
// The JSON value tree the algebra's JSON form is built in and read from
// (nlohmann::json: objects ordered by key text in byte order), and the
// nesting limit every reader of caller-reachable JSON applies.

#include <cstddef>

#include <nlohmann/json.hpp>

namespace vezuzo::algebra::json {

using JsonValue = nlohmann::json;

// Deepest nesting of arrays and objects a reader accepts. Readers recurse
// once per level, so this bounds their stack use.
inline constexpr std::size_t kMaxJsonDepth = 1024;

}  // namespace vezuzo::algebra::json
