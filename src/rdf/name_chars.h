#pragma once
// The name-character classes shared by Turtle, N3 and SPARQL (PN_CHARS_BASE,
// PN_CHARS_U, PN_CHARS), on decoded code points, and their tables of ranges.
// XML's name characters are the same table: NameStartChar is PN_CHARS_U with
// ':', NameChar is PN_CHARS with ':' and '.'.

#include <cstdint>
#include <span>

namespace vezuzo::rdf {

struct CodePointRange {
  std::uint32_t first, last;
};

// Ascending and disjoint.
inline constexpr CodePointRange kPnCharsBase[] = {
    {'A', 'Z'},         {'a', 'z'},         {0xC0, 0xD6},       {0xD8, 0xF6},
    {0xF8, 0x2FF},      {0x370, 0x37D},     {0x37F, 0x1FFF},    {0x200C, 0x200D},
    {0x2070, 0x218F},   {0x2C00, 0x2FEF},   {0x3001, 0xD7FF},   {0xF900, 0xFDCF},
    {0xFDF0, 0xFFFD},   {0x10000, 0xEFFFF},
};

// What a name may hold after its first character beyond PN_CHARS_U ('-' aside).
inline constexpr CodePointRange kNameContinuationExtra[] = {
    {'0', '9'}, {0xB7, 0xB7}, {0x300, 0x36F}, {0x203F, 0x2040}};

inline bool in_code_point_ranges(std::span<const CodePointRange> ranges, std::uint32_t c) {
  for (const CodePointRange& r : ranges) {
    if (c < r.first) return false;
    if (c <= r.last) return true;
  }
  return false;
}

inline bool is_pn_chars_base(std::uint32_t c) { return in_code_point_ranges(kPnCharsBase, c); }

inline bool is_pn_chars_u(std::uint32_t c) { return c == '_' || is_pn_chars_base(c); }

// PN_CHARS without '-': what may follow the first character of a SPARQL
// variable name.
inline bool is_name_continuation(std::uint32_t c) {
  return is_pn_chars_u(c) || in_code_point_ranges(kNameContinuationExtra, c);
}

inline bool is_pn_chars(std::uint32_t c) { return is_name_continuation(c) || c == '-'; }

}  // namespace vezuzo::rdf
