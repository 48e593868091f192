/*
 * Keeps each integer in one of two forms, an inline int64 or a shared GMP number, and moves
 * between them as size demands. The arithmetic operators try the inline form with overflow-checked
 * built-ins and turn to GMP when that overflows or an operand is already large. GMP results come
 * back through from_mpz, which returns to the inline form whatever fits. So a value has exactly
 * one form, and is_zero can answer without looking into the GMP number. Large numbers are const
 * and shared between copies; an operation builds a new one instead of changing its operand.
 */
#include "xsd/integer.h"

#include <charconv>
#include <cmath>
#include <limits>

#include "base/result.h"

namespace vezuzo::xsd {
namespace {

// Indexed by the exponent, 0 to 18; 10^19 no longer fits in int64.
constexpr std::int64_t kPowersOfTen[] = {1,
                                         10,
                                         100,
                                         1000,
                                         10000,
                                         100000,
                                         1000000,
                                         10000000,
                                         100000000,
                                         1000000000,
                                         10000000000,
                                         100000000000,
                                         1000000000000,
                                         10000000000000,
                                         100000000000000,
                                         1000000000000000,
                                         10000000000000000,
                                         100000000000000000,
                                         1000000000000000000};

// Starts at 1, so zero counts as one digit.
std::size_t small_digit_count(std::uint64_t magnitude) {
  std::size_t n = 1;
  while (magnitude >= 10) {
    magnitude /= 10;
    ++n;
  }
  return n;
}

// Negates in unsigned arithmetic, because the magnitude of the smallest int64, 2^63, has no signed
// int64 form.
std::uint64_t magnitude_of(std::int64_t v) {
  return v < 0 ? std::uint64_t{0} - static_cast<std::uint64_t>(v) : static_cast<std::uint64_t>(v);
}

}  // namespace

// Every GMP result must enter here and not set big_ directly, or a small value could end up in the
// large form. The test is for a C long, so this counts on long having 64 bits.
Integer Integer::from_mpz(const mpz_class& value) {
  if (mpz_fits_slong_p(value.get_mpz_t())) return Integer(static_cast<std::int64_t>(value.get_si()));
  Integer result;
  result.big_ = std::make_shared<const mpz_class>(value);
  return result;
}

// Values beyond int64 are split into two 64-bit halves, since mpz_class is built from an unsigned
// long, and joined as high * 2^64 + low. The magnitude is taken unsigned so that the smallest
// __int128 can be negated too.
Integer Integer::from_int128(__int128 value) {
  if (value >= std::numeric_limits<std::int64_t>::min() &&
      value <= std::numeric_limits<std::int64_t>::max()) {
    return Integer(static_cast<std::int64_t>(value));
  }
  bool negative = value < 0;
  unsigned __int128 magnitude =
      negative ? static_cast<unsigned __int128>(0) - static_cast<unsigned __int128>(value)
               : static_cast<unsigned __int128>(value);
  mpz_class high(static_cast<unsigned long>(static_cast<std::uint64_t>(magnitude >> 64)));
  mpz_class low(static_cast<unsigned long>(static_cast<std::uint64_t>(magnitude)));
  mpz_class result = (high << 64) + low;
  if (negative) result = -result;
  return from_mpz(result);
}

// Accumulates the magnitude in 64 bits and falls back to GMP only for what int64 cannot hold.
// Leading zeros cost nothing: they leave the magnitude at zero and cannot overflow it.
std::optional<Integer> Integer::parse(std::string_view text) {
  std::size_t i = 0;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
    negative = text[i] == '-';
    ++i;
  }
  if (i == text.size()) return std::nullopt;
  std::uint64_t magnitude = 0;
  bool overflow = false;
  for (std::size_t j = i; j < text.size(); ++j) {
    char c = text[j];
    if (c < '0' || c > '9') return std::nullopt;
    // After the first overflow the sum is abandoned, but the loop still checks each character, so
    // mpz_class below is given digits alone; its constructor throws on text it cannot read.
    if (!overflow && (__builtin_mul_overflow(magnitude, 10u, &magnitude) ||
                      __builtin_add_overflow(magnitude, static_cast<unsigned>(c - '0'), &magnitude))) {
      overflow = true;
    }
  }
  constexpr std::uint64_t kMaxPositive = std::numeric_limits<std::int64_t>::max();
  if (!overflow && magnitude <= kMaxPositive) {
    auto v = static_cast<std::int64_t>(magnitude);
    return Integer(negative ? -v : v);
  }
  // -9223372036854775808 fits although its magnitude is one above the largest int64, so it cannot
  // be made by negating v.
  if (!overflow && negative && magnitude == kMaxPositive + 1) {
    return Integer(std::numeric_limits<std::int64_t>::min());
  }
  std::string digits(text.substr(i));
  mpz_class big(digits, 10);
  if (negative) big = -big;
  return from_mpz(big);
}

Integer Integer::power_of_ten(std::uint32_t n) {
  if (n < std::size(kPowersOfTen)) return Integer(kPowersOfTen[n]);
  mpz_class result;
  mpz_ui_pow_ui(result.get_mpz_t(), 10, n);
  return from_mpz(result);
}

mpz_class Integer::to_mpz() const {
  if (big_) return *big_;
  return mpz_class(static_cast<long>(small_));
}

// Gives nothing for magnitudes of more than 126 bits, so the high half stays below 2^62 and the
// shift cannot reach the sign bit. The limit is narrower than __int128 itself: some values
// from_int128 accepts do not come back.
std::optional<__int128> Integer::to_int128() const {
  if (!big_) return static_cast<__int128>(small_);
  if (mpz_sizeinbase(big_->get_mpz_t(), 2) > 126) return std::nullopt;
  mpz_class magnitude;
  mpz_abs(magnitude.get_mpz_t(), big_->get_mpz_t());
  mpz_class high = magnitude >> 64;
  mpz_class low = magnitude - (high << 64);
  __int128 result = (static_cast<__int128>(high.get_ui()) << 64) | static_cast<__int128>(low.get_ui());
  return mpz_sgn(big_->get_mpz_t()) < 0 ? -result : result;
}

int Integer::sign() const {
  if (big_) return mpz_sgn(big_->get_mpz_t());
  return small_ < 0 ? -1 : (small_ > 0 ? 1 : 0);
}

std::size_t Integer::digit_count() const {
  if (!big_) return small_digit_count(magnitude_of(small_));
  // mpz_sizeinbase may be one too large; check against 10^(n-1).
  std::size_t n = mpz_sizeinbase(big_->get_mpz_t(), 10);
  // A 20-digit number estimated at n = 21 lies below 10^20, so the answer is 20; estimated at 20
  // it is at least 10^19, and 20 stands.
  mpz_class bound;
  mpz_ui_pow_ui(bound.get_mpz_t(), 10, n - 1);
  mpz_class magnitude;
  mpz_abs(magnitude.get_mpz_t(), big_->get_mpz_t());
  return magnitude < bound ? n - 1 : n;
}

std::string Integer::to_string() const {
  if (big_) return big_->get_str(10);
  char buffer[24];
  auto end = std::to_chars(buffer, buffer + sizeof buffer, small_).ptr;
  return std::string(buffer, end);
}

double Integer::to_double() const {
  // int64 to double rounds to nearest; big values go through the exact text
  // because mpz_get_d truncates.
  if (!big_) return static_cast<double>(small_);
  std::string text = to_string();
  double result = 0;
  auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), result);
  // An integer cannot be too small for a double, so a range error here means overflow and the sign
  // picks the infinity.
  if (ec == std::errc::result_out_of_range) {
    return sign() < 0 ? -std::numeric_limits<double>::infinity()
                      : std::numeric_limits<double>::infinity();
  }
  return result;
}

// Reads the text straight into a float so that it rounds once. By way of double, 2^60 + 2^36 + 1
// would first lose its 1, then round as a tie down to 2^60; the nearest float is 2^60 + 2^37.
float Integer::to_float() const {
  std::string text = to_string();
  float result = 0;
  auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), result);
  if (ec == std::errc::result_out_of_range) {
    return sign() < 0 ? -std::numeric_limits<float>::infinity()
                      : std::numeric_limits<float>::infinity();
  }
  return result;
}

// The smallest int64 goes through GMP because its negation, 2^63, is large; negating 2^63 comes
// back inline through from_mpz.
Integer Integer::negated() const {
  if (!big_ && small_ != std::numeric_limits<std::int64_t>::min()) return Integer(-small_);
  return from_mpz(-to_mpz());
}

Integer Integer::times_power_of_ten(std::uint32_t n) const {
  // Zero leaves early, so a large n does not build a power of ten for nothing.
  if (n == 0 || is_zero()) return *this;
  if (!big_ && n < std::size(kPowersOfTen)) {
    std::int64_t result = 0;
    if (!__builtin_mul_overflow(small_, kPowersOfTen[n], &result)) return Integer(result);
  }
  mpz_class scale;
  mpz_ui_pow_ui(scale.get_mpz_t(), 10, n);
  return from_mpz(to_mpz() * scale);
}

// True for zero, so a loop that strips trailing zeros must stop at zero by itself.
bool Integer::is_divisible_by_ten() const {
  if (!big_) return small_ % 10 == 0;
  return mpz_divisible_ui_p(big_->get_mpz_t(), 10) != 0;
}

// The sum of two large values may be small again: 2^63 + (-2^63) returns inline as 0.
Integer operator+(const Integer& a, const Integer& b) {
  std::int64_t result = 0;
  if (!a.big_ && !b.big_ && !__builtin_add_overflow(a.small_, b.small_, &result)) return Integer(result);
  return Integer::from_mpz(a.to_mpz() + b.to_mpz());
}

Integer operator-(const Integer& a, const Integer& b) {
  std::int64_t result = 0;
  if (!a.big_ && !b.big_ && !__builtin_sub_overflow(a.small_, b.small_, &result)) return Integer(result);
  return Integer::from_mpz(a.to_mpz() - b.to_mpz());
}

Integer operator*(const Integer& a, const Integer& b) {
  std::int64_t result = 0;
  if (!a.big_ && !b.big_ && !__builtin_mul_overflow(a.small_, b.small_, &result)) return Integer(result);
  return Integer::from_mpz(a.to_mpz() * b.to_mpz());
}

// Both results take their signs from truncation: -7 by 2 gives quotient -3 and remainder -1. The
// inline path stores the quotient before it computes the remainder from a and b, so the outputs
// must be objects other than the operands.
void Integer::divide(const Integer& a, const Integer& b, Integer& quotient, Integer& remainder) {
  VZ_CHECK(!b.is_zero(), "integer divisor is not zero");
  // The smallest int64 divided by -1 is 2^63, which overflows the machine division, so that one
  // inline pair goes to GMP.
  if (!a.big_ && !b.big_ &&
      !(a.small_ == std::numeric_limits<std::int64_t>::min() && b.small_ == -1)) {
    quotient = Integer(a.small_ / b.small_);
    remainder = Integer(a.small_ % b.small_);
    return;
  }
  mpz_class q, r;
  mpz_tdiv_qr(q.get_mpz_t(), r.get_mpz_t(), a.to_mpz().get_mpz_t(), b.to_mpz().get_mpz_t());
  quotient = Integer::from_mpz(q);
  remainder = Integer::from_mpz(r);
}

int compare(const Integer& a, const Integer& b) {
  if (!a.big_ && !b.big_) return a.small_ < b.small_ ? -1 : (a.small_ > b.small_ ? 1 : 0);
  // mpz_cmp promises only the sign of its result, so it is reduced to -1, 0 or 1 like the inline
  // case.
  int c = mpz_cmp(a.to_mpz().get_mpz_t(), b.to_mpz().get_mpz_t());
  return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

}  // namespace vezuzo::xsd
