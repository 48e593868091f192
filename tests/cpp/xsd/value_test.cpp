/*
 * Checks the path from lexical text through parse_value to a Value and back through
 * canonical_lexical. One test takes its rows from a case table, while the others build values
 * directly or parse fixed texts to reach long fractions, mixed signs and the edge of 64 bits.
 * Failures are expected as results carrying a message, so the tests assert ok() before they read a
 * value and look for a fragment of the message otherwise.
 */
#include "xsd/value.h"

#include <gtest/gtest.h>

#include "xsd/case_table.h"

namespace vezuzo::xsd {
namespace {

using testing::expand_datatype;
using testing::load_case_table;

TEST(Value, ReadsLexicalFormsAndWritesCanonicalForms) {
  // A row holds the datatype, the lexical form and the expected canonical form. An expected field
  // starting with ! instead means that parsing must fail with the rest of the field somewhere in
  // its message.
  for (const auto& row : load_case_table("lexical.tsv", 3)) {
    SCOPED_TRACE(row.describe());
    const std::string& expected = row.fields[2];
    auto value = parse_value(row.fields[1], expand_datatype(row.fields[0]));
    if (expected.starts_with("!")) {
      ASSERT_FALSE(value.ok());
      EXPECT_NE(value.error().message.find(expected.substr(1)), std::string::npos)
          << value.error().message;
      continue;
    }
    ASSERT_TRUE(value.ok()) << value.error().message;
    EXPECT_EQ(value->datatype_iri(), expand_datatype(row.fields[0]));
    auto text = canonical_lexical(*value);
    ASSERT_TRUE(text.ok());
    EXPECT_EQ(*text, expected);
    // The canonical form reads back as the same canonical form.
    auto again = parse_value(*text, value->datatype());
    ASSERT_TRUE(again.ok()) << again.error().message;
    EXPECT_EQ(*canonical_lexical(*again), *text);
  }
}

TEST(Value, WritesComputedValuesInTheirTextForms) {
  // All three durations hold zero months and zero seconds, so only the datatype can decide between
  // P0M and PT0S.
  Duration zero_year_month{Datatype::YearMonthDuration, 0, Decimal()};
  Duration zero_day_time{Datatype::DayTimeDuration, 0, Decimal()};
  Duration zero{Datatype::Duration, 0, Decimal()};
  struct Case {
    Value value;
    const char* expected;
  };
  // In the mixed duration, -13 months are one year and one month. 93784.5 seconds are 86400 + 2 *
  // 3600 + 3 * 60 + 4.5, which gives 1DT2H3M4.5S. One minus sign in front covers both parts.
  const Case cases[] = {
      {Value::double_value(1.0), "1"},
      {Value::double_value(0.1), "0.1"},
      {Value::double_value(1e21), "1000000000000000000000"},
      {Value::double_value(-1.5e-7), "-0.00000015"},
      {Value::float_value(0.1f), "0.1"},
      {Value::decimal(*Decimal::parse("2.50")), "2.5"},
      {Value::decimal(*Decimal::parse("-0.000")), "0"},
      {Value::integer(Integer(-12)), "-12"},
      {Value::duration(zero_year_month), "P0M"},
      {Value::duration(zero_day_time), "PT0S"},
      {Value::duration(zero), "PT0S"},
      {Value::duration(Duration{Datatype::Duration, -13, *Decimal::parse("-93784.5")}),
       "-P1Y1M1DT2H3M4.5S"},
      {Value::boolean(false), "false"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expected);
    auto text = canonical_lexical(c.value);
    ASSERT_TRUE(text.ok());
    EXPECT_EQ(*text, c.expected);
  }
}

TEST(Value, WritesDurationsWithLongFractions) {
  // Computed durations are not held to the digit bound of parsed ones.
  const std::string digits(20000, '3');
  Value seconds = Value::duration(Duration{Datatype::DayTimeDuration, 0, *Decimal::parse("-0." + digits)});
  auto text = canonical_lexical(seconds);
  ASSERT_TRUE(text.ok());
  EXPECT_EQ(*text, "-PT0." + digits + "S");
  // The 86400 whole seconds become one day and leave no whole second, yet the fraction still needs
  // its leading 0.
  Value days = Value::duration(Duration{Datatype::Duration, 1, *Decimal::parse("86400." + digits)});
  EXPECT_EQ(*canonical_lexical(days), "P1M1DT0." + digits + "S");
}

TEST(Value, RefusesTextForDurationWithMixedSigns) {
  // A duration text has a single sign in front, so one month together with minus one second cannot
  // be written.
  Value mixed = Value::duration(Duration{Datatype::Duration, 1, *Decimal::parse("-1")});
  auto text = canonical_lexical(mixed);
  ASSERT_FALSE(text.ok());
  EXPECT_NE(text.error().message.find("opposite signs"), std::string::npos);
}

TEST(Value, GivesSecondsWithFractionsOfAnyLength) {
  struct Case {
    std::string lexical;
    std::string seconds;
  };
  const std::string long_fraction(20000, '3');
  const Case cases[] = {
      {"2002-10-10T17:00:07.5Z", "7.5"},
      {"2002-10-10T17:00:00", "0"},
      {"2002-10-10T17:00:59." + long_fraction, "59." + long_fraction},
  };
  for (const Case& c : cases) {
    // Cuts the trace to 40 characters, since one of the forms has a fraction of 20000 digits.
    SCOPED_TRACE(c.lexical.substr(0, 40));
    auto value = parse_value(c.lexical, Datatype::DateTime);
    ASSERT_TRUE(value.ok());
    // seconds() is the part within the minute, without its leading zero: 17:00:07.5 gives 7.5.
    EXPECT_EQ(value->as_date_time().seconds().to_string(), c.seconds);
  }
}

TEST(Value, KeepsSmallNumbersInline) {
  auto small = parse_value("-9223372036854775808", Datatype::Integer);
  ASSERT_TRUE(small.ok());
  EXPECT_TRUE(small->as_integer().is_small());
  auto big = parse_value("9223372036854775808", Datatype::Integer);
  ASSERT_TRUE(big.ok());
  EXPECT_FALSE(big->as_integer().is_small());
  // Without its point the number is -123456789123456789, 18 digits that fit in 64 bits, so the
  // coefficient stays small.
  auto decimal = parse_value("-123456789.123456789", Datatype::Decimal);
  ASSERT_TRUE(decimal.ok());
  EXPECT_TRUE(decimal->as_decimal().coefficient().is_small());
}

}  // namespace
}  // namespace vezuzo::xsd
