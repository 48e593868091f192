#pragma once
// Numeric values of expressions: xsd:integer (and its derived types),
// xsd:decimal, xsd:float and xsd:double. Integers and decimals are exact
// (GMP rationals); arithmetic promotes integer < decimal < float < double as
// SPARQL does. A literal whose lexical form is invalid for its numeric
// datatype is not a number (none). Division by zero of exact values fails.

#include <gmpxx.h>

#include <optional>
#include <string>

#include "rdf/term.h"

namespace vezuzo::sparql {

enum class NumericKind : unsigned char { Integer, Decimal, Float, Double };

struct Numeric {
  NumericKind kind = NumericKind::Integer;
  mpq_class exact;  // Integer and Decimal
  double approx = 0;  // Float and Double

  static Numeric integer(long v) { return {NumericKind::Integer, mpq_class(v), 0}; }
  static Numeric of_double(double v) { return {NumericKind::Double, mpq_class(0), v}; }
  bool is_exact() const { return kind == NumericKind::Integer || kind == NumericKind::Decimal; }
  double as_double() const { return is_exact() ? exact.get_d() : approx; }
};

// Whether the IRI names xsd:integer, a type derived from it, decimal, float or double.
bool is_numeric_datatype(std::string_view datatype_iri);
std::optional<Numeric> parse_numeric(const rdf::Term& literal);
rdf::Term numeric_term(const Numeric& value);

enum class ArithOp : unsigned char { Add, Sub, Mul, Div };
std::optional<Numeric> arithmetic(ArithOp op, const Numeric& a, const Numeric& b);
// -1, 0, 1; none when either side is NaN.
std::optional<int> compare_numeric(const Numeric& a, const Numeric& b);
Numeric negate(const Numeric& a);

// Text forms of computed values: integer digits, decimals with at most 18
// fractional digits ("3", "2.5"), doubles in plain notation ("INF", "NaN", "1").
std::string decimal_text(const mpq_class& value);
std::string double_text(double value);

}  // namespace vezuzo::sparql
