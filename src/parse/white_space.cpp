#include "parse/white_space.h"

#include <cstdint>

namespace vezuzo::parse {
namespace {

// Whether the one-, two- or three-byte sequence is a White_Space character.
bool is_white_space(std::string_view c) {
  auto b = [&](std::size_t k) { return static_cast<std::uint8_t>(c[k]); };
  switch (c.size()) {
    case 1:
      return b(0) == ' ' || (b(0) >= 0x09 && b(0) <= 0x0D);
    case 2:
      return b(0) == 0xC2 && (b(1) == 0x85 || b(1) == 0xA0);
    case 3:
      if (b(0) == 0xE1) return b(1) == 0x9A && b(2) == 0x80;  // U+1680
      if (b(0) == 0xE2 && b(1) == 0x80) {
        // U+2000..U+200A, U+2028, U+2029, U+202F
        return (b(2) >= 0x80 && b(2) <= 0x8A) || b(2) == 0xA8 || b(2) == 0xA9 || b(2) == 0xAF;
      }
      if (b(0) == 0xE2) return b(1) == 0x81 && b(2) == 0x9F;  // U+205F
      return b(0) == 0xE3 && b(1) == 0x80 && b(2) == 0x80;   // U+3000
    default:
      return false;
  }
}

// Length of the White_Space character at the start (or end) of text, or 0.
std::size_t leading_length(std::string_view text) {
  for (std::size_t n = 1; n <= 3 && n <= text.size(); ++n) {
    if (is_white_space(text.substr(0, n))) return n;
  }
  return 0;
}

std::size_t trailing_length(std::string_view text) {
  for (std::size_t n = 1; n <= 3 && n <= text.size(); ++n) {
    if (is_white_space(text.substr(text.size() - n))) return n;
  }
  return 0;
}

}  // namespace

std::string_view trim_leading_white_space(std::string_view text) {
  while (std::size_t n = leading_length(text)) text.remove_prefix(n);
  return text;
}

std::string_view trim_white_space(std::string_view text) {
  text = trim_leading_white_space(text);
  while (std::size_t n = trailing_length(text)) text.remove_suffix(n);
  return text;
}

}  // namespace vezuzo::parse
