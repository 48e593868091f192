/*
 * Turns text and doubles into exact decimals, and does arithmetic, rounding, comparison and
 * printing on them. Text passes through a splitter that only marks out digit runs, then a builder
 * that strips zeros and picks a machine-word or GMP coefficient. Results assembled through
 * from_parts are normalised, and the rest of the code leans on that: equality compares parts, and
 * a positive scale proves a non-zero fraction. Bounded arithmetic brings operands to a common
 * scale, computes on integer coefficients, then checks the size of the normalised result. Parsing
 * does not apply that digit bound, so a parsed value can be larger than a computed one may be.
 */
#include "xsd/decimal.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <string>

namespace vezuzo::xsd {
namespace {

// The two digit runs are views into the caller's text, so this must not outlive it. Either run may
// be empty, but not both once split_decimal has succeeded.
struct DecimalText {
  bool negative = false;
  std::string_view integer_digits;
  std::string_view fraction_digits;
  std::int64_t exponent = 0;
};

bool all_digits(std::string_view s) {
  for (char c : s) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

// Splits [+-]? (d+ ('.' d*)? | '.' d+) with an optional exponent when allowed.
std::optional<DecimalText> split_decimal(std::string_view text, bool allow_exponent) {
  DecimalText out;
  std::size_t i = 0;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
    out.negative = text[i] == '-';
    ++i;
  }
  std::size_t start = i;
  while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i;
  out.integer_digits = text.substr(start, i - start);
  if (i < text.size() && text[i] == '.') {
    ++i;
    start = i;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i;
    out.fraction_digits = text.substr(start, i - start);
  }
  // At least one digit is required on either side of the point: "1." and ".5" pass, while ".", "+"
  // and the empty string fail here.
  if (out.integer_digits.empty() && out.fraction_digits.empty()) return std::nullopt;
  if (allow_exponent && i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    ++i;
    bool negative_exponent = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
      negative_exponent = text[i] == '-';
      ++i;
    }
    std::string_view digits = text.substr(i);
    if (digits.empty() || !all_digits(digits)) return std::nullopt;
    std::int64_t exponent = 0;
    for (char c : digits) {
      exponent = exponent * 10 + (c - '0');
      // Checking after each digit keeps the accumulator far from overflow however long the run is,
      // and still lets leading zeros through, as in 1e0000005.
      if (exponent > Decimal::kMaxExponent) return std::nullopt;
    }
    out.exponent = negative_exponent ? -exponent : exponent;
    i = text.size();
  }
  // Anything left over, such as a space or a second point, rejects the whole text. Without
  // exponents allowed, an "e" also ends up here.
  if (i != text.size()) return std::nullopt;
  return out;
}

// For "0012.3400" the scale starts at 4, the runs shrink to "12" and "34", and the scale drops to
// 2, giving 1234 × 10^-2. For "1200" the integer run becomes "12" with scale -2.
std::optional<Decimal> build(const DecimalText& parts) {
  // Significant digits: integer and fraction digits without leading zeros and
  // without trailing zeros (those move into the scale).
  std::int64_t scale = static_cast<std::int64_t>(parts.fraction_digits.size()) - parts.exponent;
  std::string_view integer = parts.integer_digits;
  std::string_view fraction = parts.fraction_digits;
  std::size_t lead = 0;
  while (lead < integer.size() && integer[lead] == '0') ++lead;
  integer.remove_prefix(lead);
  if (integer.empty()) {
    std::size_t f = 0;
    while (f < fraction.size() && fraction[f] == '0') ++f;
    fraction.remove_prefix(f);  // leading fraction zeros leave the scale alone
    if (fraction.empty()) return Decimal();
  }
  // When the integer run is empty, the fraction now starts with a non-zero digit, so this loop
  // cannot empty it.
  while (!fraction.empty() && fraction.back() == '0') {
    fraction.remove_suffix(1);
    --scale;
  }
  // Integer zeros are trailing only if no fraction digit follows them: 100.5 must keep both of its
  // zeros.
  if (fraction.empty()) {
    while (!integer.empty() && integer.back() == '0') {
      integer.remove_suffix(1);
      --scale;
    }
  }
  // The scale is still 64-bit here. Rejecting values beyond half the 32-bit range makes the
  // narrowing cast at the end lossless.
  if (scale > std::numeric_limits<std::int32_t>::max() / 2 ||
      scale < std::numeric_limits<std::int32_t>::min() / 2) {
    return std::nullopt;
  }
  std::size_t count = integer.size() + fraction.size();
  Integer coefficient;
  std::uint64_t magnitude = 0;
  // The largest unsigned 64-bit value has 20 digits, so longer runs cannot fit. A 20-digit run
  // still may overflow, which the checked arithmetic below detects.
  bool fits = count <= 20;
  for (std::string_view run : {integer, fraction}) {
    for (std::size_t k = 0; fits && k < run.size(); ++k) {
      fits = !__builtin_mul_overflow(magnitude, 10u, &magnitude) &&
             !__builtin_add_overflow(magnitude, static_cast<unsigned>(run[k] - '0'), &magnitude);
    }
  }
  constexpr std::uint64_t kMaxPositive = std::numeric_limits<std::int64_t>::max();
  if (fits && magnitude <= kMaxPositive + (parts.negative ? 1 : 0)) {
    // Two's complement keeps -2^63 exact.
    std::uint64_t bits = parts.negative ? std::uint64_t{0} - magnitude : magnitude;
    coefficient = Integer(static_cast<std::int64_t>(bits));
  } else {
    std::string digits;
    digits.reserve(count);
    digits.append(integer);
    digits.append(fraction);
    mpz_class big(digits, 10);
    if (parts.negative) big = -big;
    coefficient = Integer::from_mpz(big);
  }
  return Decimal::from_parts(std::move(coefficient), static_cast<std::int32_t>(scale));
}

// The three tests limit coefficient digits, fraction places and integer places. The last one
// catches large negative scales: 1e9999 has 1 + 9999 = 10000 integer places and passes, while
// 1e10000 fails.
bool within_bounds(const Decimal& d) {
  std::int64_t digits = static_cast<std::int64_t>(d.coefficient().digit_count());
  return digits <= Decimal::kMaxDigits && d.scale() <= Decimal::kMaxDigits &&
         digits - d.scale() <= Decimal::kMaxDigits;
}

std::optional<Decimal> bounded(Decimal d) {
  if (!within_bounds(d)) return std::nullopt;
  return d;
}

// Brings both coefficients to the larger scale; nothing when the shift is huge.
bool align(const Decimal& a, const Decimal& b, Integer& ca, Integer& cb, std::int32_t& scale) {
  // For 1.5 and 0.25 the scales are 1 and 2, so the shift is -1: 15 becomes 150, 25 stays, and the
  // common scale is 2. The limit stops a wide scale gap from producing an enormous intermediate
  // coefficient.
  std::int64_t shift = static_cast<std::int64_t>(a.scale()) - b.scale();
  if (shift > 4 * Decimal::kMaxDigits || shift < -4 * Decimal::kMaxDigits) return false;
  if (shift >= 0) {
    ca = a.coefficient();
    cb = b.coefficient().times_power_of_ten(static_cast<std::uint32_t>(shift));
    scale = a.scale();
  } else {
    ca = a.coefficient().times_power_of_ten(static_cast<std::uint32_t>(-shift));
    cb = b.coefficient();
    scale = b.scale();
  }
  return true;
}

// Rounds num/den half to even (den > 0 is not required).
Integer divide_half_even(const Integer& num, const Integer& den) {
  Integer q, r;
  Integer::divide(num, den, q, r);
  if (r.is_zero()) return q;
  // Doubling the remainder compares it with half the divisor without a fraction. 5/2 leaves a tie
  // with an even quotient and stays 2; 7/2 leaves a tie with an odd one and becomes 4.
  int c = compare(r.abs() + r.abs(), den.abs());
  bool away = c > 0;
  if (c == 0) {
    Integer q2, r2;
    Integer::divide(q, Integer(2), q2, r2);
    away = !r2.is_zero();
  }
  if (!away) return q;
  // The direction comes from the operands because the quotient may be zero and carry no sign: -3/4
  // truncates to 0 but must round to -1.
  bool negative = (num.sign() < 0) != (den.sign() < 0);
  return negative ? q - Integer(1) : q + Integer(1);
}

}  // namespace

Decimal Decimal::from_parts(Integer coefficient, std::int32_t scale) {
  Decimal d;
  d.coefficient_ = std::move(coefficient);
  d.scale_ = scale;
  d.normalise();
  return d;
}

void Decimal::normalise() {
  // Zero has to leave first: the stripping loop below would never end on it, since 0 % 10 stays 0.
  if (coefficient_.is_zero()) {
    scale_ = 0;
    return;
  }
  if (coefficient_.is_small()) {
    std::int64_t v = coefficient_.small_value();
    if (v % 10 != 0) return;
    while (v % 10 == 0) {
      v /= 10;
      --scale_;
    }
    coefficient_ = Integer(v);
    return;
  }
  if (!coefficient_.is_divisible_by_ten()) return;
  mpz_class stripped;
  mpz_class ten(10);
  // mpz_remove divides out every factor of ten in one call and returns how many there were, which
  // is exactly the amount the scale must drop.
  mp_bitcnt_t removed =
      mpz_remove(stripped.get_mpz_t(), coefficient_.to_mpz().get_mpz_t(), ten.get_mpz_t());
  scale_ -= static_cast<std::int32_t>(removed);
  coefficient_ = Integer::from_mpz(stripped);
}

std::optional<Decimal> Decimal::parse(std::string_view text) {
  auto parts = split_decimal(text, false);
  if (!parts) return std::nullopt;
  return build(*parts);
}

std::optional<Decimal> Decimal::parse_with_exponent(std::string_view text) {
  auto parts = split_decimal(text, true);
  if (!parts) return std::nullopt;
  return build(*parts);
}

std::optional<Decimal> Decimal::from_double_shortest(double value) {
  if (!std::isfinite(value)) return std::nullopt;
  char buffer[64];
  // Without a precision argument, to_chars writes the fewest digits that read back as the same
  // double, so 0.1 arrives as "1e-01" and becomes 1 × 10^-1. That form is why the exponent parser
  // is used.
  auto end = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific).ptr;
  return parse_with_exponent(std::string_view(buffer, static_cast<std::size_t>(end - buffer)));
}

std::optional<Decimal> Decimal::from_double_exact(double value) {
  if (!std::isfinite(value)) return std::nullopt;
  int exponent = 0;
  // value = mantissa * 2^(exponent - 53), the mantissa a 53-bit integer.
  const double fraction = std::frexp(value, &exponent);
  mpz_class mantissa(std::ldexp(fraction, 53));
  exponent -= 53;
  if (exponent >= 0) {
    mpz_mul_2exp(mantissa.get_mpz_t(), mantissa.get_mpz_t(), static_cast<mp_bitcnt_t>(exponent));
    return Decimal(Integer::from_mpz(mantissa));
  }
  // m / 2^k = m * 5^k / 10^k.
  const auto k = static_cast<unsigned long>(-exponent);
  mpz_class five;
  mpz_ui_pow_ui(five.get_mpz_t(), 5, k);
  return from_parts(Integer::from_mpz(mantissa * five), static_cast<std::int32_t>(k));
}

std::int64_t Decimal::adjusted_exponent() const {
  return static_cast<std::int64_t>(coefficient_.digit_count()) - scale_;
}

std::string decimal_text(bool negative, std::string_view digits, std::int32_t scale) {
  // Zero is printed without a sign or padding, whatever the other arguments say.
  if (digits == "0") return "0";
  std::string out;
  if (negative) out.push_back('-');
  if (scale <= 0) {
    out += digits;
    // Widening before the negation keeps the smallest 32-bit scale from overflowing.
    out.append(static_cast<std::size_t>(-static_cast<std::int64_t>(scale)), '0');
    return out;
  }
  auto places = static_cast<std::size_t>(scale);
  // With digits "1234", scale 2 gives "12.34". When the digits do not reach past the point, zeros
  // fill the gap: "5" with scale 3 gives "0.005".
  if (digits.size() > places) {
    out += digits.substr(0, digits.size() - places);
    out.push_back('.');
    out += digits.substr(digits.size() - places);
  } else {
    out += "0.";
    out.append(places - digits.size(), '0');
    out += digits;
  }
  return out;
}

std::string Decimal::to_string() const {
  if (is_zero()) return "0";
  return decimal_text(sign() < 0, coefficient_.abs().to_string(), scale_);
}

double Decimal::to_double() const {
  std::int64_t adjusted = adjusted_exponent();
  // A non-zero value lies between 10^(adjusted-1) and 10^adjusted, so these cut-offs are well
  // outside the range of a double. They settle hopeless cases without writing out the coefficient.
  if (adjusted > 400) return sign() < 0 ? -HUGE_VAL : HUGE_VAL;
  if (adjusted < -400) return sign() < 0 ? -0.0 : 0.0;
  std::string text = coefficient_.to_string() + "e" + std::to_string(-static_cast<std::int64_t>(scale_));
  double result = 0;
  auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), result);
  // from_chars reports overflow and underflow with the same code and leaves the result untouched,
  // so the position of the leading digit decides between infinity and a signed zero.
  if (ec == std::errc::result_out_of_range) {
    if (adjusted > 0) return sign() < 0 ? -HUGE_VAL : HUGE_VAL;
    return sign() < 0 ? -0.0 : 0.0;
  }
  return result;
}

float Decimal::to_float() const {
  std::int64_t adjusted = adjusted_exponent();
  // Same method as to_double, with cut-offs just wide of the float range. Parsing straight to
  // float avoids rounding twice, once to double and again to float.
  if (adjusted > 50) return sign() < 0 ? -HUGE_VALF : HUGE_VALF;
  if (adjusted < -60) return sign() < 0 ? -0.0f : 0.0f;
  std::string text = coefficient_.to_string() + "e" + std::to_string(-static_cast<std::int64_t>(scale_));
  float result = 0;
  auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), result);
  if (ec == std::errc::result_out_of_range) {
    if (adjusted > 0) return sign() < 0 ? -HUGE_VALF : HUGE_VALF;
    return sign() < 0 ? -0.0f : 0.0f;
  }
  return result;
}

Integer Decimal::truncated() const {
  if (scale_ <= 0) return coefficient_.times_power_of_ten(static_cast<std::uint32_t>(-scale_));
  Integer q, r;
  Integer::divide(coefficient_, Integer::power_of_ten(static_cast<std::uint32_t>(scale_)), q, r);
  return q;
}

Integer Decimal::floor() const {
  Integer t = truncated();
  // A normalised value with positive scale always has a non-zero fraction, so no remainder test is
  // needed: -2.5 truncates to -2 and becomes -3. Ceiling relies on the same rule.
  if (scale_ > 0 && sign() < 0) return t - Integer(1);
  return t;
}

Integer Decimal::ceiling() const {
  Integer t = truncated();
  if (scale_ > 0 && sign() > 0) return t + Integer(1);
  return t;
}

Integer Decimal::rounded_half_up() const {
  if (scale_ <= 0) return truncated();
  Integer unit = Integer::power_of_ten(static_cast<std::uint32_t>(scale_));
  Integer q, r;
  Integer::divide(coefficient_, unit, q, r);
  int c = compare(r.abs() + r.abs(), unit);
  // Ties move up for positive values only: 2.5 becomes 3, while -2.5 keeps its truncated -2, which
  // is the neighbour nearer +infinity.
  if (sign() > 0 && c >= 0) return q + Integer(1);
  if (sign() < 0 && c > 0) return q - Integer(1);
  return q;
}

Decimal Decimal::rounded_to_scale(std::int32_t max_scale) const {
  if (scale_ <= max_scale) return *this;
  Integer unit = Integer::power_of_ten(static_cast<std::uint32_t>(scale_ - max_scale));
  // Rounding 2.345 to two places divides 2345 by 10; the tie keeps the even 234, giving 2.34.
  // Normalising may leave fewer places than max_scale.
  return from_parts(divide_half_even(coefficient_, unit), max_scale);
}

std::optional<Decimal> Decimal::add(const Decimal& a, const Decimal& b) {
  Integer ca, cb;
  std::int32_t scale = 0;
  if (!align(a, b, ca, cb, scale)) return std::nullopt;
  return bounded(from_parts(ca + cb, scale));
}

Decimal Decimal::add_exact(const Decimal& a, const Decimal& b) {
  // Zero has scale 0, so without these returns adding it to 1e100000 would write out 100000 zeros
  // only for normalise to strip them again.
  if (a.is_zero()) return b;
  if (b.is_zero()) return a;
  std::int64_t shift = static_cast<std::int64_t>(a.scale_) - b.scale_;
  if (shift >= 0) {
    return from_parts(a.coefficient_ + b.coefficient_.times_power_of_ten(static_cast<std::uint32_t>(shift)),
                      a.scale_);
  }
  return from_parts(a.coefficient_.times_power_of_ten(static_cast<std::uint32_t>(-shift)) + b.coefficient_,
                    b.scale_);
}

std::optional<Decimal> Decimal::subtract(const Decimal& a, const Decimal& b) {
  Integer ca, cb;
  std::int32_t scale = 0;
  if (!align(a, b, ca, cb, scale)) return std::nullopt;
  return bounded(from_parts(ca - cb, scale));
}

std::optional<Decimal> Decimal::multiply(const Decimal& a, const Decimal& b) {
  // Tested before multiplying, so that oversized operands are turned away without paying for the
  // product. The exact bound is applied to the normalised result.
  if (a.coefficient_.digit_count() + b.coefficient_.digit_count() > 2 * kMaxDigits + 2) {
    return std::nullopt;
  }
  std::int64_t scale = static_cast<std::int64_t>(a.scale_) + b.scale_;
  if (scale > 4 * kMaxDigits || scale < -4 * kMaxDigits) return std::nullopt;
  return bounded(from_parts(a.coefficient_ * b.coefficient_, static_cast<std::int32_t>(scale)));
}

std::optional<Decimal> Decimal::divide(const Decimal& a, const Decimal& b, std::int32_t scale) {
  if (b.is_zero()) return std::nullopt;
  if (a.is_zero()) return Decimal();
  // The quotient's coefficient is ca / cb × 10^e. For 1 / 3 at scale 2, e is 2, so 100 / 3 rounds
  // to 33 and the result is 0.33. A negative e scales the divisor instead, keeping both operands
  // integers.
  std::int64_t e = static_cast<std::int64_t>(scale) + b.scale_ - a.scale_;
  if (e > 4 * kMaxDigits || e < -4 * kMaxDigits) return std::nullopt;
  Integer num = a.coefficient_;
  Integer den = b.coefficient_;
  if (e >= 0) {
    num = num.times_power_of_ten(static_cast<std::uint32_t>(e));
  } else {
    den = den.times_power_of_ten(static_cast<std::uint32_t>(-e));
  }
  return bounded(from_parts(divide_half_even(num, den), scale));
}

int compare(const Decimal& a, const Decimal& b) {
  int sa = a.sign();
  int sb = b.sign();
  if (sa != sb) return sa < sb ? -1 : 1;
  if (sa == 0) return 0;
  if (a.scale_ == b.scale_) return compare(a.coefficient_, b.coefficient_);
  std::int64_t ea = a.adjusted_exponent();
  std::int64_t eb = b.adjusted_exponent();
  // The value with the higher leading digit has the larger magnitude, and multiplying by the sign
  // reverses the answer for negatives. 250 and 1000 have positions 3 and 4, so no alignment is
  // needed.
  if (ea != eb) return (ea < eb ? -1 : 1) * sa;
  // Same leading position: the scale gap equals the gap in digit counts, so
  // aligning costs no more than the digits already held.
  std::int64_t shift = static_cast<std::int64_t>(a.scale_) - b.scale_;
  // A 64-bit value times 10^18 stays below 10^37, which fits in a signed 128-bit integer, so this
  // path aligns without big-integer work. At most one of the two loops runs.
  if (a.coefficient_.is_small() && b.coefficient_.is_small() && shift <= 18 && shift >= -18) {
    __int128 x = a.coefficient_.small_value();
    __int128 y = b.coefficient_.small_value();
    static constexpr __int128 kTen = 10;
    for (std::int64_t i = 0; i < shift; ++i) y *= kTen;
    for (std::int64_t i = 0; i < -shift; ++i) x *= kTen;
    return x < y ? -1 : (x > y ? 1 : 0);
  }
  if (shift > 0) {
    return compare(a.coefficient_, b.coefficient_.times_power_of_ten(static_cast<std::uint32_t>(shift)));
  }
  return compare(a.coefficient_.times_power_of_ten(static_cast<std::uint32_t>(-shift)), b.coefficient_);
}

}  // namespace vezuzo::xsd
