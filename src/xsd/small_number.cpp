/*
 * Computes on a 64-bit coefficient and a power-of-ten scale, with 128-bit intermediates. A Value
 * enters through of(), small_arithmetic or small_negate works on the result, and text() or
 * to_value() leads back out. Decimal sums and products pass through decimal_of, while division
 * rounds and strips in wide_quotient. An empty optional sends the caller to the general
 * arithmetic, so no error is reported from here.
 */
#include "xsd/small_number.h"

#include <array>
#include <charconv>
#include <limits>

#include "xsd/arithmetic.h"
#include "xsd/decimal.h"

namespace vezuzo::xsd {
namespace {

using Wide = __int128;

// 10^38 is the largest power of ten a signed 128-bit integer holds, so an index must lie in 0 to
// 38.
constexpr auto kPowers = [] {
  std::array<Wide, 39> p{};
  p[0] = 1;
  for (std::size_t i = 1; i < p.size(); ++i) p[i] = p[i - 1] * 10;
  return p;
}();

constexpr std::int32_t kKept = kDecimalFractionDigits;

bool fits64(Wide w) {
  return w >= std::numeric_limits<std::int64_t>::min() && w <= std::numeric_limits<std::int64_t>::max();
}

// Strips trailing zeros; a 128-bit value has fewer than 39, so halving
// steps from 32 find them all.
void strip_zeros(Wide& c, std::int32_t& scale) {
  if (c == 0) {
    scale = 0;
    return;
  }
  if (c % 10 != 0) return;
  // A 64-bit value has at most 18 trailing zeros, so the steps can start at 16. With c = 1200 and
  // scale 3, the step of 2 leaves 12 and scale 1.
  if (fits64(c)) {
    auto v = static_cast<std::int64_t>(c);
    for (std::int32_t step : {16, 8, 4, 2, 1}) {
      const auto p = static_cast<std::int64_t>(kPowers[static_cast<std::size_t>(step)]);
      if (v % p == 0) {
        v /= p;
        scale -= step;
      }
    }
    c = v;
    return;
  }
  for (std::int32_t step : {32, 16, 8, 4, 2, 1}) {
    const Wide p = kPowers[static_cast<std::size_t>(step)];
    const Wide q = c / p;
    if (q * p == c) {
      c = q;
      scale -= step;
    }
  }
}

// c × 10^-scale rounded half to even to the kept fractional digits; none
// when the step is past what 128 bits hold.
bool round_kept(Wide& c, std::int32_t& scale) {
  if (scale <= kKept) return true;
  const std::int32_t drop = scale - kKept;
  // The dropped part is doubled below: under 10^37 that fits 128 bits, under 10^38 it might not.
  if (drop > 37) return false;
  const Wide unit = kPowers[static_cast<std::size_t>(drop)];
  Wide kept = c / unit;
  const Wide dropped = c - kept * unit;
  const Wide twice = (dropped < 0 ? -dropped : dropped) * 2;
  // Division truncates towards zero, so rounding up steps away from zero. When one digit is
  // dropped, 25 is a tie on an even 2 and stays 2, 35 becomes 4 and -35 becomes -4.
  if (twice > unit || (twice == unit && kept % 2 != 0)) kept += c < 0 ? -1 : 1;
  c = kept;
  scale = kKept;
  return true;
}

// Stripping comes before the fit test because it can bring a wide coefficient back into range:
// 10^20 turns into 1 with a scale 20 lower.
std::optional<SmallNumber> decimal_of(Wide c, std::int32_t scale) {
  if (!round_kept(c, scale)) return std::nullopt;
  strip_zeros(c, scale);
  if (!fits64(c)) return std::nullopt;
  return SmallNumber::decimal(static_cast<std::int64_t>(c), scale);
}

}  // namespace

std::optional<SmallNumber> SmallNumber::of(const Value& value) {
  const Datatype d = value.datatype();
  if (is_integer_family(d)) {
    const Integer& i = value.as_integer();
    if (!i.is_small()) return std::nullopt;
    return integer(i.small_value());
  }
  if (d != Datatype::Decimal) return std::nullopt;
  const Decimal& x = value.as_decimal();
  if (!x.coefficient().is_small() || x.scale() > kKept) return std::nullopt;
  return SmallNumber(x.coefficient().small_value(), x.scale(), true);
}

// Stripping only shrinks the magnitude, so the cast back is lossless. The scale may turn negative:
// 100 with scale 0 becomes 1 with scale -2.
SmallNumber SmallNumber::decimal(std::int64_t coefficient, std::int32_t scale) {
  Wide c = coefficient;
  strip_zeros(c, scale);
  return SmallNumber(static_cast<std::int64_t>(c), scale, true);
}

std::string SmallNumber::text() const {
  char buffer[24];
  // Negating as unsigned is defined even for the smallest int64, whose magnitude has no signed
  // counterpart.
  const std::uint64_t magnitude = coefficient_ < 0 ? 0 - static_cast<std::uint64_t>(coefficient_)
                                                   : static_cast<std::uint64_t>(coefficient_);
  const std::string_view digits(buffer, std::to_chars(buffer, buffer + sizeof buffer, magnitude).ptr);
  if (decimal_) return decimal_text(coefficient_ < 0, digits, scale_);
  std::string out;
  if (coefficient_ < 0) out.push_back('-');
  out += digits;
  return out;
}

Value SmallNumber::to_value() const {
  if (!decimal_) return Value::integer(Integer(coefficient_));
  return Value::decimal(Decimal::from_parts(Integer(coefficient_), scale_));
}

std::optional<std::pair<Wide, std::int32_t>> wide_quotient(std::int64_t x, std::int32_t x_scale,
                                                           std::int64_t y, std::int32_t y_scale) {
  // 10^19 times a 64-bit value stays below 2^127.
  const std::int64_t shift = kKept + 1 + static_cast<std::int64_t>(y_scale) - x_scale;
  // Scaling by 10^shift gives the truncated quotient kKept + 1 fractional digits; a negative shift
  // enlarges the denominator instead.
  if (shift > 19 || shift < -19) return std::nullopt;
  Wide numerator = x;
  Wide denominator = y;
  if (shift >= 0) numerator *= kPowers[static_cast<std::size_t>(shift)];
  else denominator *= kPowers[static_cast<std::size_t>(-shift)];
  Wide quotient = numerator / denominator;
  const Wide remainder = numerator - quotient * denominator;
  std::int32_t scale = kKept + 1;
  if (remainder != 0) {
    if (quotient > kPowers[37] || quotient < -kPowers[37]) return std::nullopt;
    const bool negative = (numerator < 0) != (denominator < 0);
    // The extra digit keeps a nonzero remainder from passing as a tie: a quotient ending in 5 now
    // ends in 51, and twice 51 exceeds 100. Its sign comes from the operands because the quotient
    // may have truncated to 0.
    quotient = quotient * 10 + (negative ? -1 : 1);
    ++scale;
  }
  // One or two digits are dropped here, so the rounding cannot fail.
  round_kept(quotient, scale);
  strip_zeros(quotient, scale);
  return std::pair{quotient, scale};
}

std::optional<SmallNumber> small_arithmetic(ArithmeticOp op, const SmallNumber& a,
                                            const SmallNumber& b) {
  const std::int64_t x = a.coefficient(), y = b.coefficient();
  // Two integers stay an integer except under division, which yields a decimal even for 6 / 3.
  if (!a.is_decimal() && !b.is_decimal() && op != ArithmeticOp::Divide) {
    std::int64_t r = 0;
    const bool overflow = op == ArithmeticOp::Add        ? __builtin_add_overflow(x, y, &r)
                          : op == ArithmeticOp::Subtract ? __builtin_sub_overflow(x, y, &r)
                                                         : __builtin_mul_overflow(x, y, &r);
    if (overflow) return std::nullopt;
    return SmallNumber::integer(r);
  }
  const std::int32_t xs = a.is_decimal() ? a.scale() : 0;
  const std::int32_t ys = b.is_decimal() ? b.scale() : 0;
  switch (op) {
    case ArithmeticOp::Add:
    case ArithmeticOp::Subtract: {
      // For 1.5 + 0.25 the common scale is 2, and 150 + 25 = 175 stands for 1.75.
      const std::int32_t scale = std::max(xs, ys);
      // Each side below 10^37 after alignment, so the sum fits.
      if (scale - xs > 18 || scale - ys > 18) return std::nullopt;
      const Wide cx = Wide(x) * kPowers[static_cast<std::size_t>(scale - xs)];
      const Wide cy = Wide(y) * kPowers[static_cast<std::size_t>(scale - ys)];
      return decimal_of(op == ArithmeticOp::Add ? cx + cy : cx - cy, scale);
    }
    case ArithmeticOp::Multiply:
      if (x == 0 || y == 0) return SmallNumber::decimal(0, 0);
      return decimal_of(Wide(x) * y, xs + ys);
    case ArithmeticOp::Divide: {
      if (y == 0) return std::nullopt;  // the general road reports the error
      if (x == 0) return SmallNumber::decimal(0, 0);
      auto q = wide_quotient(x, xs, y, ys);
      if (!q || !fits64(q->first)) return std::nullopt;
      return SmallNumber::decimal(static_cast<std::int64_t>(q->first), q->second);
    }
  }
  return std::nullopt;
}

std::optional<SmallNumber> small_negate(const SmallNumber& a) {
  // The smallest int64 has no positive counterpart in 64 bits.
  if (a.coefficient() == std::numeric_limits<std::int64_t>::min()) return std::nullopt;
  if (!a.is_decimal()) return SmallNumber::integer(-a.coefficient());
  return SmallNumber::decimal(-a.coefficient(), a.scale());
}

}  // namespace vezuzo::xsd
