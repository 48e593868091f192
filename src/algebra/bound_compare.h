#pragma once
// Ordering the literal values of two range bounds, for merging and emptiness
// checks. Only bounds whose datatypes are both numeric XSD types are ordered:
// integer and decimal lexical forms exactly (no rounding through doubles),
// any pair involving float or double through the standard decimal-to-double
// conversion. Anything else is not ordered (std::nullopt), and callers then
// conclude nothing.

#include <compare>
#include <optional>
#include <string_view>

#include "rdf/term.h"

namespace vezuzo::algebra {

// True for xsd:integer, xsd:decimal, xsd:float, xsd:double and the built-in
// types derived from xsd:integer.
bool is_numeric_datatype(std::string_view datatype_iri);

// Exact order of two xsd:decimal lexical forms ([+-]? digits with an optional
// fraction); std::nullopt when either text is not such a form.
std::optional<std::strong_ordering> compare_decimal_lexical(std::string_view a, std::string_view b);

// The platform conversion: sign, digits, optional fraction and exponent, or
// inf/infinity/nan in any case; no surrounding white space.
std::optional<double> parse_double_lexical(std::string_view text);

std::optional<std::partial_ordering> compare_bound_values(const rdf::Term& a, const rdf::Term& b);

}  // namespace vezuzo::algebra
