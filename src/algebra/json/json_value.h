#pragma once
// The JSON value tree the algebra's JSON form is built in and read from
// (nlohmann::json: objects ordered by key text in byte order), and the
// nesting limit every reader of caller-reachable JSON applies.

#include <cstddef>

#include <nlohmann/json.hpp>

namespace vezuzo::algebra::json {

using JsonValue = nlohmann::json;

// Deepest nesting of arrays and objects a reader accepts. Readers recurse
// once per level (about 200 bytes of stack each in an optimised build), so
// this bounds their stack use. A path nested n deep takes up to 2n levels.
inline constexpr std::size_t kMaxJsonDepth = 2048;

}  // namespace vezuzo::algebra::json
