// Boundaries of the exact number types: where values leave 64 bits, where
// digit counts change, and how rounding treats halves and signs.

#include <gtest/gtest.h>

#include <limits>

#include "xsd/decimal.h"
#include "xsd/integer.h"

namespace vezuzo::xsd {
namespace {

// A text that does not parse is reported through EXPECT_TRUE and replaced by a default Integer.
// The empty optional is therefore not dereferenced, and the remaining rows of a table still run.
Integer integer(const char* text) {
  auto v = Integer::parse(text);
  EXPECT_TRUE(v.has_value()) << text;
  return v ? *v : Integer();
}

// Uses parse_with_exponent because the tables below also write values such as 1e20 and 1e-6.
Decimal decimal(const char* text) {
  auto v = Decimal::parse_with_exponent(text);
  EXPECT_TRUE(v.has_value()) << text;
  return v ? *v : Decimal();
}

TEST(Integer, MovesToTheHeapOnlyBeyond64Bits) {
  struct Case {
    const char* text;
    bool small;
    const char* written;
  };
  // The rows sit on both sides of the two signed 64-bit limits. The last row shows that size
  // follows the value and not the text: 27 digits with leading zeros are still the small number 1.
  const Case cases[] = {
      {"9223372036854775807", true, "9223372036854775807"},
      {"-9223372036854775808", true, "-9223372036854775808"},
      {"9223372036854775808", false, "9223372036854775808"},
      {"-9223372036854775809", false, "-9223372036854775809"},
      {"18446744073709551616", false, "18446744073709551616"},
      {"+000000000000000000000000001", true, "1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    Integer v = integer(c.text);
    EXPECT_EQ(v.is_small(), c.small);
    EXPECT_EQ(v.to_string(), c.written);
  }
  // The lowest 64-bit value has no positive counterpart in 64 bits, so its negation has to grow.
  // Negating once more must shrink the result back to the small form.
  Integer min(std::numeric_limits<std::int64_t>::min());
  EXPECT_EQ(min.negated().to_string(), "9223372036854775808");
  EXPECT_TRUE(min.negated().negated().is_small());
}

TEST(Integer, CountsDigitsAtPowersOfTen) {
  // 10^18 is the last power of ten within signed 64 bits, and 10^19 the last within unsigned. 10^k
  // has k + 1 digits while 10^k - 1 is k nines: 1000 has four digits, 999 has three.
  for (std::uint32_t k : {1u, 18u, 19u, 20u, 64u, 300u}) {
    SCOPED_TRACE(k);
    Integer power = Integer::power_of_ten(k);
    EXPECT_EQ(power.digit_count(), k + 1);
    EXPECT_EQ((power - Integer(1)).digit_count(), k);
    EXPECT_EQ(power.negated().digit_count(), k + 1);
  }
  EXPECT_EQ(Integer(0).digit_count(), 1u);
}

TEST(Integer, CrossesTo128BitsAndBack) {
  const __int128 one = 1;
  // The first two values lie one step outside the signed 64-bit range, at 2^63 and -2^63 - 1.
  for (__int128 v : {one << 63, -(one << 63) - 1, (one << 100) + 7, -(one << 120), (one << 126) - 1}) {
    auto back = Integer::from_int128(v).to_int128();
    ASSERT_TRUE(back.has_value());
    EXPECT_TRUE(*back == v);
  }
  // 10^40 is above the 128-bit limit of about 1.7 * 10^38, so there is no value to return.
  EXPECT_FALSE(Integer::power_of_ten(40).to_int128().has_value());
}

TEST(Integer, DividesTowardsZero) {
  struct Case {
    const char* a;
    const char* b;
    const char* quotient;
    const char* remainder;
  };
  // The remainder takes the sign of the dividend, so that quotient * divisor + remainder gives the
  // dividend again: -3 * 2 + -1 = -7. The third row has a quotient of 2^63, which does not fit the
  // 64 bits of its operands.
  const Case cases[] = {
      {"-7", "2", "-3", "-1"},
      {"7", "-2", "-3", "1"},
      {"-9223372036854775808", "-1", "9223372036854775808", "0"},
      {"100000000000000000000000000001", "10", "10000000000000000000000000000", "1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.a) + " / " + c.b);
    Integer q, r;
    Integer::divide(integer(c.a), integer(c.b), q, r);
    EXPECT_EQ(q.to_string(), c.quotient);
    EXPECT_EQ(r.to_string(), c.remainder);
  }
}

TEST(Integer, RoundsToNearestDouble) {
  // Doubles are two apart here, so both odd inputs are exact ties. Each goes to the neighbour with
  // the even significand: ...993 down to ...992, ...995 up to ...996.
  EXPECT_EQ(integer("9007199254740993").to_double(), 9007199254740992.0);
  EXPECT_EQ(integer("9007199254740995").to_double(), 9007199254740996.0);
  EXPECT_EQ(integer("123456789012345678901234567890").to_double(), 123456789012345678901234567890.0);
  EXPECT_EQ(Integer::power_of_ten(400).to_double(), std::numeric_limits<double>::infinity());
  EXPECT_EQ(Integer::power_of_ten(400).negated().to_float(), -std::numeric_limits<float>::infinity());
}

TEST(Decimal, RoundsHalvesAsAsked) {
  struct Case {
    const char* value;
    std::int32_t scale;
    const char* half_even;
  };
  // Ties go to the even digit, so 0.125 gives 0.12 and 0.135 gives 0.14. -0.1251 is past the half
  // and gives -0.13. A scale larger than the value needs adds no zeros, as 1.5 at scale 5 shows.
  const Case cases[] = {
      {"0.125", 2, "0.12"},      {"0.135", 2, "0.14"},   {"-0.125", 2, "-0.12"},
      {"-0.1251", 2, "-0.13"},   {"2.5", 0, "2"},        {"3.5", 0, "4"},
      {"0.0000000000000000000000005", 18, "0"}, {"1.5", 5, "1.5"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    EXPECT_EQ(decimal(c.value).rounded_to_scale(c.scale).to_string(), c.half_even);
  }
  // Half up means towards positive infinity, not away from zero: -2.5 becomes -2.
  EXPECT_EQ(decimal("-2.5").rounded_half_up().to_string(), "-2");
  EXPECT_EQ(decimal("2.5").rounded_half_up().to_string(), "3");
  EXPECT_EQ(decimal("1200").floor().to_string(), "1200");
  EXPECT_EQ(decimal("-0.1").ceiling().to_string(), "0");
  EXPECT_EQ(decimal("-0.1").floor().to_string(), "-1");
}

TEST(Decimal, ComparesAcrossScalesAndSizes) {
  struct Case {
    const char* a;
    const char* b;
    int expected;
  };
  const Case cases[] = {
      {"1.5", "1.50000000000000000000000001", -1},
      {"-1.5", "-1.50000000000000000000000001", 1},
      {"123456789012345678901234567890.5", "123456789012345678901234567890.49", 1},
      {"1e20", "100000000000000000000", 0},
      {"0.000001", "1e-6", 0},
      {"99.99", "1e2", -1},
      {"-0", "0.0", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.a) + " vs " + c.b);
    EXPECT_EQ(compare(decimal(c.a), decimal(c.b)), c.expected);
    // The swapped comparison must give the exact opposite, so compare has to return -1, 0 or 1 and
    // not just a number of the right sign.
    EXPECT_EQ(compare(decimal(c.b), decimal(c.a)), -c.expected);
  }
}

TEST(Decimal, ConvertsToAndFromBinaryFloatingPoint) {
  EXPECT_EQ(decimal("0.1000000000000000055511151231257827").to_double(), 0.1);
  EXPECT_EQ(decimal("1e-400").to_double(), 0.0);
  EXPECT_EQ(decimal("-1e400").to_double(), -std::numeric_limits<double>::infinity());
  // The largest float is about 3.40282347e38. This value lies beyond the midpoint to the next
  // step, so it rounds to infinity.
  EXPECT_EQ(decimal("3.4028236e38").to_float(), std::numeric_limits<float>::infinity());
  EXPECT_EQ(Decimal::from_double_shortest(0.1)->to_string(), "0.1");
  EXPECT_EQ(Decimal::from_double_shortest(-1e21)->to_string(), "-1000000000000000000000");
  EXPECT_FALSE(Decimal::from_double_shortest(std::numeric_limits<double>::quiet_NaN()).has_value());
}

}  // namespace
}  // namespace vezuzo::xsd
