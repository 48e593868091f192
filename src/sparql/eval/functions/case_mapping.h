#pragma once
// Unicode simple (one code point to one code point) case mappings, used by
// UCASE, LCASE and the regex "i" flag so that both agree. Case variants are
// the code points linked to a character by any chain of simple upper- or
// lower-case mappings (k, K and U+212A KELVIN SIGN; s, S and U+017F).

#include <string>
#include <string_view>
#include <vector>

namespace vezuzo::sparql {

char32_t simple_uppercase(char32_t c);
char32_t simple_lowercase(char32_t c);

// The text with every code point mapped; invalid UTF-8 bytes pass unchanged.
std::string uppercase_text(std::string_view text);
std::string lowercase_text(std::string_view text);

// Every case variant of c, c itself included, in increasing order.
const std::vector<char32_t>& case_variants(char32_t c);
// Appends the case variants of the code points in [lo, hi] that lie outside it.
void case_variants_of_range(char32_t lo, char32_t hi, std::vector<char32_t>& out);

}  // namespace vezuzo::sparql
