#pragma once
// xsd:float and xsd:double: the XSD lexical space (decimal or scientific
// notation, INF, +INF, -INF, NaN; no "inf", "nan" or "infinity") read to the
// nearest IEEE value, with out-of-range magnitudes becoming infinities or
// zeros; and the text form of computed values: INF, -INF, NaN, otherwise plain
// decimal notation with the fewest digits that read back as the same value.

#include <optional>
#include <string>
#include <string_view>

namespace vezuzo::xsd {

std::optional<double> parse_double(std::string_view text);
std::optional<float> parse_float(std::string_view text);

std::string double_to_string(double value);
std::string float_to_string(float value);

}  // namespace vezuzo::xsd
