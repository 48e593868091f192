#pragma once
// Integer: an exact integer of any size. Values that fit in 64 bits live inline
// and never touch the heap; larger ones are held as an immutable, shared GMP
// number. Arithmetic here is exact and never fails; callers that need a bound
// on size (SPARQL arithmetic) check digit_count() themselves.

#include <gmpxx.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace vezuzo::xsd {

class Integer {
 public:
  Integer() = default;
  Integer(std::int64_t value) : small_(value) {}

  static Integer from_mpz(const mpz_class& value);
  static Integer from_int128(__int128 value);
  // An optional '+' or '-' then one or more ASCII digits; nothing else.
  static std::optional<Integer> parse(std::string_view text);
  // 10^n.
  static Integer power_of_ten(std::uint32_t n);

  bool is_small() const { return !big_; }
  // Only meaningful when is_small().
  std::int64_t small_value() const { return small_; }
  mpz_class to_mpz() const;
  std::optional<__int128> to_int128() const;

  int sign() const;
  bool is_zero() const { return !big_ && small_ == 0; }
  // Decimal digits of the magnitude; 1 for zero.
  std::size_t digit_count() const;
  std::string to_string() const;
  // Nearest double (ties to even); infinities beyond the range.
  double to_double() const;
  float to_float() const;

  Integer negated() const;
  Integer abs() const { return sign() < 0 ? negated() : *this; }
  Integer times_power_of_ten(std::uint32_t n) const;
  bool is_divisible_by_ten() const;

  friend Integer operator+(const Integer& a, const Integer& b);
  friend Integer operator-(const Integer& a, const Integer& b);
  friend Integer operator*(const Integer& a, const Integer& b);
  // Truncating division; the divisor must not be zero.
  static void divide(const Integer& a, const Integer& b, Integer& quotient, Integer& remainder);

  friend int compare(const Integer& a, const Integer& b);
  friend bool operator==(const Integer& a, const Integer& b) { return compare(a, b) == 0; }

 private:
  std::int64_t small_ = 0;
  std::shared_ptr<const mpz_class> big_;  // set only for values outside 64 bits
};

}  // namespace vezuzo::xsd
