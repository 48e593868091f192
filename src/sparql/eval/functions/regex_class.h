#pragma once
// XPath character classes and property escapes in RE2's syntax. RE2 has no
// class subtraction ([a-z-[aeiou]]), no negated escapes inside a class
// ([\D]), no block escapes (\p{IsGreek}) and no \p{Cn}, and its \p{C} leaves
// out unassigned code points, so a class is computed as a set of code points:
// a union of terms, each a set of code-point ranges intersected with RE2's
// general categories (\p{X} or \P{X}). Blocks are ranges of our own table
// (regex_blocks.h); categories stay RE2's.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"
#include "sparql/eval/functions/regex.h"

namespace vezuzo::sparql::detail {

// The class starting at pattern[at] ('[') as one RE2 atom; `at` moves to its
// closing ']'. With fold, each character, range and escape listed also
// matches its case variants. The error text is the reason alone; `fault`
// tells a class too large to spell (Unsupported) from one XPath refuses.
base::Result<std::string> translate_char_class(std::string_view pattern, std::size_t& at, bool fold,
                                               RegexFault& fault);

// \d, \w, \s, \i, \c and their capitals as one RE2 atom (\i and \c: XML's
// name characters); none for another letter.
std::optional<std::string> translate_multi_escape(char letter);

// \p{name} (\P{name} when negated), a category or an "Is" block, as one RE2
// atom; with fold, the characters with a case variant in the set match too.
// An unknown name is an error, its text the reason alone.
base::Result<std::string> translate_property_escape(std::string_view name, bool negated, bool fold);

// The code point at text[i] and its length in bytes; a byte that does not
// start valid UTF-8 stands for itself.
char32_t code_point_at(std::string_view text, std::size_t i, std::size_t& length);

}  // namespace vezuzo::sparql::detail
