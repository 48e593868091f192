#pragma once
// Comparison of two values as the SPARQL operators see them: numbers by value
// across the numeric types (integers and decimals exactly; otherwise promoted
// to float, or to double when either side is one, and compared by IEEE rules,
// -0 equal to +0, NaN Incomparable),
// xsd:strings by code point, booleans false before true, date/time values of
// one type on the XSD time line, durations by the XSD partial order. Every
// other pair, language-tagged strings included, is Incomparable.

#include "xsd/value.h"
#include "xsd/value_ordering.h"

namespace vezuzo::xsd {

ValueOrdering compare_values(const Value& a, const Value& b);

// Numeric value as a double (integers and decimals rounded to nearest).
double numeric_as_double(const Value& value);
// Numeric value of an integer, decimal or float as a float (rounded to nearest).
float numeric_as_float(const Value& value);
// Integer or decimal value exactly, as a decimal.
Decimal exact_number(const Value& value);

}  // namespace vezuzo::xsd
