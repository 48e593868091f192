#pragma once
// SPARQL arithmetic on numeric values with the XPath type promotion: integer
// family < decimal < float < double, the result taking the wider type (every
// integer-family type counts as xsd:integer). Integer division gives a decimal.
// Decimal results are rounded half to even to 18 fractional digits.
// Errors: a non-numeric operand, division of an integer or decimal by zero,
// and results beyond the size bound ("integer overflow", "decimal overflow").
// Float and double follow IEEE 754 (x/0 is an infinity or NaN).

#include "base/result.h"
#include "xsd/value.h"

namespace vezuzo::xsd {

inline constexpr std::int32_t kDecimalFractionDigits = 18;

base::Result<Value> add(const Value& a, const Value& b);
base::Result<Value> subtract(const Value& a, const Value& b);
base::Result<Value> multiply(const Value& a, const Value& b);
base::Result<Value> divide(const Value& a, const Value& b);

// Unary minus and plus, and the SPARQL ABS, CEIL, FLOOR and ROUND (halves
// towards positive infinity); each keeps the operand's type (integer-family
// operands give xsd:integer, decimals keep at most 18 fractional digits).
base::Result<Value> negate(const Value& a);
base::Result<Value> unary_plus(const Value& a);
base::Result<Value> absolute(const Value& a);
base::Result<Value> ceiling(const Value& a);
base::Result<Value> floor(const Value& a);
base::Result<Value> round(const Value& a);

}  // namespace vezuzo::xsd
