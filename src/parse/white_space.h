#pragma once
// Trimming Unicode White_Space (U+0009..U+000D, U+0020, U+0085, U+00A0,
// U+1680, U+2000..U+200A, U+2028, U+2029, U+202F, U+205F, U+3000) from UTF-8
// text. Bytes that are not white space are left alone, valid UTF-8 or not.

#include <string_view>

namespace vezuzo::parse {

std::string_view trim_leading_white_space(std::string_view text);
std::string_view trim_white_space(std::string_view text);

}  // namespace vezuzo::parse
