#pragma once
// XPath character classes in RE2's syntax. RE2 has no class subtraction
// ([a-z-[aeiou]]) and no negated escapes inside a class ([\D]), so a class
// is computed as a set of code points: a union of terms, each a set of
// code-point ranges intersected with property escapes (\p{X} or \P{X}).
// Properties stay RE2's, so no Unicode tables of our own are needed.

#include <cstddef>
#include <string>
#include <string_view>

#include "base/result.h"

namespace vezuzo::sparql::detail {

// The class starting at pattern[at] ('[') as one RE2 atom; `at` moves to its
// closing ']'. With fold, each character and range listed also matches its
// case variants. The error text is the reason alone.
base::Result<std::string> translate_char_class(std::string_view pattern, std::size_t& at,
                                               bool fold);

// \p{name} (\P{name} when negated) as one RE2 atom; with fold, the
// characters with a case variant in the property match too.
std::string translate_property_escape(std::string_view name, bool negated, bool fold);

// The code point at text[i] and its length in bytes; a byte that does not
// start valid UTF-8 stands for itself.
char32_t code_point_at(std::string_view text, std::size_t i, std::size_t& length);

}  // namespace vezuzo::sparql::detail
