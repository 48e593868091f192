#pragma once
// The name-character classes shared by Turtle, N3 and SPARQL (PN_CHARS_BASE,
// PN_CHARS_U, PN_CHARS), on decoded code points.

#include <cstdint>

namespace vezuzo::rdf {

inline bool is_pn_chars_base(std::uint32_t c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= 0xC0 && c <= 0xD6) ||
         (c >= 0xD8 && c <= 0xF6) || (c >= 0xF8 && c <= 0x2FF) || (c >= 0x370 && c <= 0x37D) ||
         (c >= 0x37F && c <= 0x1FFF) || (c >= 0x200C && c <= 0x200D) ||
         (c >= 0x2070 && c <= 0x218F) || (c >= 0x2C00 && c <= 0x2FEF) ||
         (c >= 0x3001 && c <= 0xD7FF) || (c >= 0xF900 && c <= 0xFDCF) ||
         (c >= 0xFDF0 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0xEFFFF);
}

inline bool is_pn_chars_u(std::uint32_t c) { return c == '_' || is_pn_chars_base(c); }

// PN_CHARS without '-': what may follow the first character of a SPARQL
// variable name.
inline bool is_name_continuation(std::uint32_t c) {
  return is_pn_chars_u(c) || (c >= '0' && c <= '9') || c == 0xB7 || (c >= 0x300 && c <= 0x36F) ||
         (c >= 0x203F && c <= 0x2040);
}

inline bool is_pn_chars(std::uint32_t c) { return is_name_continuation(c) || c == '-'; }

}  // namespace vezuzo::rdf
