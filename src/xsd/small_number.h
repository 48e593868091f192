#pragma once
// Integers and decimals whose coefficients fit 64 bits, computed in machine
// words. An operation gives exactly what the general arithmetic
// (arithmetic.h) gives for the same operands, type, rounding and text
// included, or none when its result would leave that range or be an error;
// the caller then takes the general road, which answers or reports the error.

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "xsd/value.h"

namespace vezuzo::xsd {

class SmallNumber {
 public:
  // An integer-family value (as xsd:integer) or a decimal with at most 18
  // fractional digits, when its coefficient fits 64 bits; none otherwise.
  static std::optional<SmallNumber> of(const Value& value);
  static SmallNumber integer(std::int64_t value) { return SmallNumber(value, 0, false); }
  // Normalises: no trailing zero in the coefficient, zero has scale 0.
  static SmallNumber decimal(std::int64_t coefficient, std::int32_t scale);

  bool is_decimal() const { return decimal_; }
  std::int64_t coefficient() const { return coefficient_; }
  std::int32_t scale() const { return scale_; }
  Datatype datatype() const { return decimal_ ? Datatype::Decimal : Datatype::Integer; }

  // The canonical text, as canonical_lexical(to_value()) gives it.
  std::string text() const;
  Value to_value() const;

 private:
  SmallNumber(std::int64_t coefficient, std::int32_t scale, bool decimal)
      : coefficient_(coefficient), scale_(scale), decimal_(decimal) {}
  std::int64_t coefficient_;
  std::int32_t scale_;  // decimals only: the value is coefficient × 10^-scale
  bool decimal_;
};

enum class ArithmeticOp : std::uint8_t { Add, Subtract, Multiply, Divide };

std::optional<SmallNumber> small_arithmetic(ArithmeticOp op, const SmallNumber& a,
                                            const SmallNumber& b);
std::optional<SmallNumber> small_negate(const SmallNumber& a);

// x / y for decimal coefficients and scales, truncated one digit past the
// 18 kept fractional digits plus a sticky digit, then rounded half to even
// and normalised: a 128-bit coefficient and its scale. None when a step
// would not fit 128 bits. y must not be zero.
std::optional<std::pair<__int128, std::int32_t>> wide_quotient(std::int64_t x, std::int32_t x_scale,
                                                               std::int64_t y, std::int32_t y_scale);

}  // namespace vezuzo::xsd
