#pragma once
// Parsing JSON text that comes from callers into a value tree. The nesting
// depth is checked on the raw text before the tree is built, so hostile
// input fails with "json nested deeper than N levels" instead of building a
// tree that readers and printers would recurse through. A key given twice in
// one object is refused (a tree would keep only one of the values). Syntax
// errors carry the parser's message; no exception escapes.

#include <cstddef>
#include <string_view>

#include "algebra/json/json_value.h"
#include "base/result.h"

namespace vezuzo::algebra::json {

base::Result<JsonValue> parse_json_text(std::string_view text,
                                        std::size_t max_depth = kMaxJsonDepth);

}  // namespace vezuzo::algebra::json
