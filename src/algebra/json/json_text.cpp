#include "algebra/json/json_text.h"

#include <string>

#include "algebra/json/read/read_errors.h"

namespace vezuzo::algebra::json {

namespace {

// The deepest nesting of arrays and objects, brackets inside strings not
// counted. Stops early once past the limit.
bool nesting_within(std::string_view text, std::size_t max_depth) {
  std::size_t depth = 0;
  bool in_string = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (in_string) {
      if (c == '\\') {
        ++i;
      } else if (c == '"') {
        in_string = false;
      }
      continue;
    }
    switch (c) {
      case '"':
        in_string = true;
        break;
      case '[':
      case '{':
        if (++depth > max_depth) return false;
        break;
      case ']':
      case '}':
        if (depth > 0) --depth;
        break;
      default:
        break;
    }
  }
  return true;
}

}  // namespace

base::Result<JsonValue> parse_json_text(std::string_view text, std::size_t max_depth) {
  if (!nesting_within(text, max_depth)) return nesting_too_deep(max_depth);
  try {
    return JsonValue::parse(text.begin(), text.end());
  } catch (const JsonValue::exception& e) {
    // Drop the library's "[json.exception.parse_error.101] " tag.
    std::string message = e.what();
    if (std::size_t close = message.find("] "); message.starts_with("[json.") && close != std::string::npos) {
      message.erase(0, close + 2);
    }
    return base::fail("invalid json: " + message);
  }
}

}  // namespace vezuzo::algebra::json
