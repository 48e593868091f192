/*
 * Checks the order of parsed values, from a table and for language-tagged strings, and the
 * comparison of bare decimals with very large exponents. compare_values returns a ValueOrdering
 * that can be Incomparable, while compare on decimals returns a number whose sign is the answer.
 */
#include "xsd/compare.h"

#include <gtest/gtest.h>

#include "xsd/case_table.h"

namespace vezuzo::xsd {
namespace {

using testing::expand_datatype;
using testing::load_case_table;

TEST(CompareValues, OrdersValuesAsTheOperatorsDo) {
  for (const auto& row : load_case_table("compare_values.tsv", 5)) {
    SCOPED_TRACE(row.describe());
    auto a = parse_value(row.fields[0], expand_datatype(row.fields[1]));
    auto b = parse_value(row.fields[2], expand_datatype(row.fields[3]));
    ASSERT_TRUE(a.ok() && b.ok());
    const std::string& s = row.fields[4];
    // Any other symbol means Incomparable, so a mistyped one is not noticed as such.
    ValueOrdering expected = s == "<"   ? ValueOrdering::Less
                             : s == "=" ? ValueOrdering::Equal
                             : s == ">" ? ValueOrdering::Greater
                                        : ValueOrdering::Incomparable;
    EXPECT_EQ(compare_values(*a, *b), expected);
  }
}

TEST(CompareValues, LanguageTaggedStringsHaveNoOrder) {
  Value a = Value::lang_string("chat", "fr");
  // Even a value compared with itself has no order here, so identity gives no shortcut to Equal.
  EXPECT_EQ(compare_values(a, a), ValueOrdering::Incomparable);
  EXPECT_EQ(compare_values(a, Value::string("chat")), ValueOrdering::Incomparable);
}

TEST(CompareDecimals, DecidesHugeExponentsByLeadingDigitPosition) {
  auto big = *Decimal::parse_with_exponent("1e100000");
  auto bigger = *Decimal::parse_with_exponent("1.0000000000000000000001e100000");
  auto tiny = *Decimal::parse_with_exponent("-1e-100000");
  // Both numbers lead at the same power of ten, so their digits must decide.
  EXPECT_LT(compare(big, bigger), 0);
  EXPECT_GT(compare(big, Decimal(Integer(5))), 0);
  EXPECT_LT(compare(tiny, Decimal()), 0);
  EXPECT_GT(compare(tiny, Decimal(Integer(-1))), 0);
  // Both are 1.25, written with different digits and scales.
  EXPECT_EQ(compare(*Decimal::parse_with_exponent("12.5e-1"), *Decimal::parse("1.250")), 0);
}

}  // namespace
}  // namespace vezuzo::xsd
