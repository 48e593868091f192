#pragma once
// How property-path messages show the user's text: a text in double quotes,
// a character in single quotes. Inside, the quote and the backslash get a
// backslash, tab, CR, LF and NUL become \t \r \n \0, and other characters
// that would not print (controls, format and unassigned code points,
// separators but the space, combining marks) become \u{hex}. Bytes that are
// not UTF-8 are shown as \x and two hex digits.

#include <cstdint>
#include <string>
#include <string_view>

namespace vezuzo::parse::sparql_path {

std::string quote_text(std::string_view text);
std::string quote_char(std::uint32_t code_point);

}  // namespace vezuzo::parse::sparql_path
