#pragma once
// Character classes of the SPARQL grammar's names (PN_CHARS_BASE and the rest),
// on decoded code points, and the case-blind match of keywords.

#include <cstdint>
#include <string_view>

namespace vezuzo::sparql {

inline bool is_pn_chars_base(std::uint32_t c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= 0xC0 && c <= 0xD6) ||
         (c >= 0xD8 && c <= 0xF6) || (c >= 0xF8 && c <= 0x2FF) || (c >= 0x370 && c <= 0x37D) ||
         (c >= 0x37F && c <= 0x1FFF) || (c >= 0x200C && c <= 0x200D) ||
         (c >= 0x2070 && c <= 0x218F) || (c >= 0x2C00 && c <= 0x2FEF) ||
         (c >= 0x3001 && c <= 0xD7FF) || (c >= 0xF900 && c <= 0xFDCF) ||
         (c >= 0xFDF0 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0xEFFFF);
}
inline bool is_pn_chars_u(std::uint32_t c) { return is_pn_chars_base(c) || c == '_'; }
inline bool is_digit(std::uint32_t c) { return c >= '0' && c <= '9'; }
// The characters allowed after the first in names (PN_CHARS, without '-').
inline bool is_name_continuation(std::uint32_t c) {
  return is_pn_chars_u(c) || is_digit(c) || c == 0xB7 || (c >= 0x300 && c <= 0x36F) ||
         (c >= 0x203F && c <= 0x2040);
}
inline bool is_pn_chars(std::uint32_t c) { return is_name_continuation(c) || c == '-'; }

// Keywords and function names match without regard to ASCII case.
inline bool equals_ignoring_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'a' && x <= 'z') x = static_cast<char>(x - 32);
    if (y >= 'a' && y <= 'z') y = static_cast<char>(y - 32);
    if (x != y) return false;
  }
  return true;
}

}  // namespace vezuzo::sparql
