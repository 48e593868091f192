#pragma once
// Decimal: an exact decimal number, coefficient × 10^-scale, kept normalised
// (no trailing zero in the coefficient, zero has scale 0) so equal values have
// equal parts. Comparison looks at the position of the leading digit first, so
// a value such as 1e99999 costs no more to compare than 1e9.
// Exact arithmetic returns nothing when a result would exceed kMaxDigits.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "xsd/integer.h"

namespace vezuzo::xsd {

// The text to_string() gives for the magnitude's digits (no leading zero)
// times 10^-scale: "0", else sign, integer digits, and "." with the
// fraction when it is not zero.
std::string decimal_text(bool negative, std::string_view digits, std::int32_t scale);

class Decimal {
 public:
  // Bound on digits and on the magnitude of the scale of computed values.
  static constexpr std::int64_t kMaxDigits = 10000;
  // Bound on the exponent accepted by parse_with_exponent.
  static constexpr std::int64_t kMaxExponent = 100000;

  Decimal() = default;
  Decimal(Integer value) : coefficient_(std::move(value)) { normalise(); }
  static Decimal from_parts(Integer coefficient, std::int32_t scale);

  // The XSD decimal lexical space: [+-]? (digits ['.' digits?] | '.' digits).
  static std::optional<Decimal> parse(std::string_view text);
  // As parse, plus an optional exponent (e or E, optional sign, digits) whose
  // value must stay within kMaxExponent.
  static std::optional<Decimal> parse_with_exponent(std::string_view text);
  // The decimal of the shortest text that reads back as the double; nothing
  // for NaN and the infinities.
  static std::optional<Decimal> from_double_shortest(double value);
  // The double's exact binary value (a float widens to a double exactly):
  // at most 1074 fractional digits; nothing for NaN and the infinities.
  static std::optional<Decimal> from_double_exact(double value);

  const Integer& coefficient() const { return coefficient_; }
  std::int32_t scale() const { return scale_; }
  int sign() const { return coefficient_.sign(); }
  bool is_zero() const { return coefficient_.is_zero(); }
  bool is_integral() const { return scale_ <= 0; }

  // "0"; otherwise sign, integer digits, and "." with the fraction when it is
  // not zero (no trailing zeros). Exact: computed values carry at most 18
  // fractional digits because arithmetic rounds them.
  std::string to_string() const;
  double to_double() const;
  float to_float() const;

  Decimal negated() const { return from_parts(coefficient_.negated(), scale_); }
  Decimal abs() const { return sign() < 0 ? negated() : *this; }
  // Integral part towards zero; towards -infinity; towards +infinity; nearest
  // with halves towards +infinity.
  Integer truncated() const;
  Integer floor() const;
  Integer ceiling() const;
  Integer rounded_half_up() const;
  // Rounded half to even to at most max_scale fractional digits.
  Decimal rounded_to_scale(std::int32_t max_scale) const;

  static std::optional<Decimal> add(const Decimal& a, const Decimal& b);
  // The exact sum with no size bound, for operands whose size is already
  // bounded by the text they were read from; cost grows with the scale gap.
  static Decimal add_exact(const Decimal& a, const Decimal& b);
  static std::optional<Decimal> subtract(const Decimal& a, const Decimal& b);
  static std::optional<Decimal> multiply(const Decimal& a, const Decimal& b);
  // a / b rounded half to even to `scale` fractional digits; nothing when b is
  // zero or the quotient is too large.
  static std::optional<Decimal> divide(const Decimal& a, const Decimal& b, std::int32_t scale);

  friend int compare(const Decimal& a, const Decimal& b);
  friend bool operator==(const Decimal& a, const Decimal& b) {
    return a.scale_ == b.scale_ && a.coefficient_ == b.coefficient_;
  }

 private:
  void normalise();
  // Position of the leading digit: digits - scale.
  std::int64_t adjusted_exponent() const;

  Integer coefficient_;
  std::int32_t scale_ = 0;
};

}  // namespace vezuzo::xsd
