#pragma once
// The JSON value tree the algebra's JSON form is built in and read from
// (nlohmann::json: objects ordered by key text in byte order), and the
// nesting limit every reader of caller-reachable JSON applies.

#include <cstddef>

#include <nlohmann/json.hpp>

namespace vezuzo::algebra::json {

using JsonValue = nlohmann::json;

// Deepest nesting of arrays and objects a reader accepts. Readers recurse
// once per level (under 1 KB of stack each in an optimised build, about
// 2.5 KB under the sanitizers: the full depth needs about 1.5 MB and 5 MB),
// so this bounds their stack use. A path nested n deep takes up to 2n levels.
inline constexpr std::size_t kMaxJsonDepth = 2048;

}  // namespace vezuzo::algebra::json
