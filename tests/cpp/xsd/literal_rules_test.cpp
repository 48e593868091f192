/*
 * Checks the rules applied to literals given as text and datatype IRI: whether they are well
 * formed, how they order, and how numeric ones are read as a decimal or a double. Two tests share
 * the well-formedness table, so that a row refused by one rule is also held to have no order. The
 * last test feeds in very long texts and values near the size bounds.
 */
#include "xsd/literal_rules.h"

#include <gtest/gtest.h>

#include <cmath>

#include "xsd/case_table.h"
#include "xsd/value.h"

namespace vezuzo::xsd {
namespace {

using testing::expand_datatype;
using testing::load_case_table;

ValueOrdering ordering_named(const std::string& symbol) {
  if (symbol == "<") return ValueOrdering::Less;
  if (symbol == "=") return ValueOrdering::Equal;
  if (symbol == ">") return ValueOrdering::Greater;
  return ValueOrdering::Incomparable;
}

// Swapping the operands exchanges Less and Greater; Equal and Incomparable stay the same.
ValueOrdering reversed(ValueOrdering o) {
  if (o == ValueOrdering::Less) return ValueOrdering::Greater;
  if (o == ValueOrdering::Greater) return ValueOrdering::Less;
  return o;
}

TEST(LiteralRules, DecidesWellFormedness) {
  for (const auto& row : load_case_table("well_formed.tsv", 3)) {
    SCOPED_TRACE(row.describe());
    // In this table the datatype comes first and the text second, unlike in the comparison table.
    EXPECT_EQ(literal_is_well_formed(row.fields[1], expand_datatype(row.fields[0])),
              row.fields[2] == "true");
  }
}

TEST(LiteralRules, OrdersLiteralsBothWays) {
  for (const auto& row : load_case_table("compare_literals.tsv", 5)) {
    SCOPED_TRACE(row.describe());
    ValueOrdering expected = ordering_named(row.fields[4]);
    std::string da = expand_datatype(row.fields[1]);
    std::string db = expand_datatype(row.fields[3]);
    EXPECT_EQ(compare_literal_values(row.fields[0], da, row.fields[2], db), expected);
    // The swapped call catches a rule that treats its left and right operands differently.
    EXPECT_EQ(compare_literal_values(row.fields[2], db, row.fields[0], da), reversed(expected));
  }
}

// One rule for both: a literal sh:datatype calls ill-typed has no value, so it
// orders against nothing, not even itself.
TEST(LiteralRules, IllTypedLiteralsOrderAgainstNothing) {
  for (const auto& row : load_case_table("well_formed.tsv", 3)) {
    if (row.fields[2] == "true") continue;
    SCOPED_TRACE(row.describe());
    std::string datatype = expand_datatype(row.fields[0]);
    EXPECT_EQ(compare_literal_values(row.fields[1], datatype, row.fields[1], datatype),
              ValueOrdering::Incomparable);
  }
}

TEST(LiteralRules, ReadsNumericLiteralsExactly) {
  const std::string integer = "http://www.w3.org/2001/XMLSchema#integer";
  const std::string decimal = "http://www.w3.org/2001/XMLSchema#decimal";
  const std::string dbl = "http://www.w3.org/2001/XMLSchema#double";
  const std::string str = "http://www.w3.org/2001/XMLSchema#string";

  // An exponent is accepted here, although the ordering rules treat a decimal written with one as
  // ill-typed. The trailing zero goes too: 1.50E2 is written 150.
  auto exact = parse_numeric_literal("\t 1.50E2 \n", decimal);
  ASSERT_TRUE(exact.has_value());
  EXPECT_EQ(exact->to_string(), "150");
  // Only XSD white space is collapsed away: an ideographic space is text.
  EXPECT_FALSE(parse_numeric_literal("\u3000 1.50E2", decimal).has_value());
  // The exponent bound refuses rather than building a huge number.
  EXPECT_FALSE(parse_numeric_literal("1e100001", decimal).has_value());
  // The bound is inclusive: 100000 is still read, 100001 is not.
  EXPECT_TRUE(parse_numeric_literal("1e100000", decimal).has_value());
  // Doubles are refused even when the text would also be a valid decimal.
  EXPECT_FALSE(parse_numeric_literal("1.5", dbl).has_value());
  EXPECT_FALSE(parse_numeric_literal("1", str).has_value());

  // The text is not a valid integer, yet it is read: for a numeric datatype this function does not
  // insist on that type's own lexical form.
  EXPECT_EQ(literal_as_double("1e3", integer), 1000.0);
  EXPECT_EQ(literal_as_double("-INF", integer), -HUGE_VAL);
  EXPECT_EQ(literal_as_double(" 1\r\n", integer), 1.0);
  EXPECT_FALSE(literal_as_double("\u00a01", integer).has_value());
  // XSD spells it INF; C's strtod would accept this word, so the text cannot simply be handed to
  // it.
  EXPECT_FALSE(literal_as_double("infinity", dbl).has_value());
  EXPECT_FALSE(literal_as_double("1", str).has_value());
}

}  // namespace
}  // namespace vezuzo::xsd

namespace vezuzo::xsd {
namespace {

// Forms a hostile data graph might hold: each must give its answer without
// building numbers far larger than the text.
TEST(LiteralRules, HandlesHugeLexicalForms) {
  const std::string decimal = "http://www.w3.org/2001/XMLSchema#decimal";
  const std::string dbl = "http://www.w3.org/2001/XMLSchema#double";
  std::string long_digits(200000, '7');
  // The two numbers have 200001 digits and differ only in the last, so a comparison that shortened
  // or rounded them would miss the order.
  EXPECT_EQ(compare_literal_values(long_digits + "1", decimal, long_digits + "2", decimal),
            ValueOrdering::Less);
  EXPECT_EQ(compare_literal_values("0." + long_digits, decimal, "0.1", decimal), ValueOrdering::Greater);
  // An exponent makes a decimal ill-typed: it is refused before any number is built.
  EXPECT_EQ(compare_literal_values("1e99999", decimal, long_digits, decimal), ValueOrdering::Incomparable);
  // The value, 10 to the power -100001, is far below the smallest double and becomes 0; the
  // 200000-digit number below is too large and becomes infinity.
  EXPECT_EQ(literal_as_double("0." + std::string(100000, '0') + "1", dbl), 0.0);
  EXPECT_EQ(literal_as_double(long_digits, dbl), HUGE_VAL);

  // The day count has 200000 digits, and the duration is reported as ill-formed instead of being
  // built.
  auto days = parse_value("P" + long_digits + "D", Datatype::Duration);
  ASSERT_FALSE(days.ok());
  EXPECT_NE(days.error().message.find("ill-formed xsd:duration"), std::string::npos);
  // Durations at the size bound: the four reference sums are exact.
  std::string nines(10000, '9');
  // XSD orders durations by adding each to four reference dates, and all four must agree. A
  // positive duration against a negative one is greater at each; the next check mirrors the signs.
  EXPECT_EQ(compare_literal_values("P1MT" + nines + "S", "http://www.w3.org/2001/XMLSchema#duration",
                                   "-PT" + nines + "S", "http://www.w3.org/2001/XMLSchema#duration"),
            ValueOrdering::Greater);
  EXPECT_EQ(compare_literal_values("-P1MT" + nines + "S", "http://www.w3.org/2001/XMLSchema#duration",
                                   "PT" + nines + "S", "http://www.w3.org/2001/XMLSchema#duration"),
            ValueOrdering::Less);

  // This year has 19 digits and is refused; the one below has 18 and is read.
  auto year = parse_value("1234567890123456789-01-01", Datatype::Date);
  EXPECT_FALSE(year.ok());
  auto far_year = parse_value("-123456789012345678-01-01T00:00:00Z", Datatype::DateTime);
  ASSERT_TRUE(far_year.ok());
  // Only the first operand has a timezone. That leaves up to 14 hours of doubt, which is nothing
  // against a gap of this many years, so the order is definite.
  EXPECT_EQ(compare_literal_values("-123456789012345678-01-01T00:00:00Z",
                                   "http://www.w3.org/2001/XMLSchema#dateTime", "0001-01-01T00:00:00",
                                   "http://www.w3.org/2001/XMLSchema#dateTime"),
            ValueOrdering::Less);
}

}  // namespace
}  // namespace vezuzo::xsd
