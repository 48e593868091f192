#pragma once
// Unicode case mappings for UCASE, LCASE and the regex "i" flag. UCASE and
// LCASE apply the full mappings (ß to SS, U+0130 to i and a combining dot,
// capital sigma to final sigma at a word's end). A character's case
// variants, which "i" matches, are the characters one case mapping away from
// it either way (k: K and U+212A KELVIN SIGN, which lower-cases to k; I: i
// and ı, which upper-cases to I; ı: I alone, not i; U+0130 alone). Tables:
// case_tables.h, from gen_case_tables.py.

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vezuzo::sparql {

// The text with every code point mapped; invalid UTF-8 bytes pass unchanged.
std::string uppercase_text(std::string_view text);
std::string lowercase_text(std::string_view text);

// Every case variant of c, c itself included, in increasing order.
std::span<const char32_t> case_variants(char32_t c);
// Appends the case variants of the code points in [lo, hi] that lie outside it.
void case_variants_of_range(char32_t lo, char32_t hi, std::vector<char32_t>& out);
// The code points that have a case variant besides themselves, increasing.
std::span<const char32_t> code_points_with_case_variants();

}  // namespace vezuzo::sparql
