/*
 * Checks arithmetic on XSD values, mostly by parsing operands, applying one operation and
 * comparing the canonical text of the result. Binary operations take their cases from a table,
 * unary ones from a list in the test. Further tests probe the size bound on results, check decimal
 * division against GMP rationals, and hold the machine-word arithmetic to the answers of the
 * general functions.
 */
#include "xsd/arithmetic.h"

#include <gmpxx.h>
#include <limits>
#include <gtest/gtest.h>

#include "xsd/case_table.h"
#include "xsd/small_number.h"

namespace vezuzo::xsd {
namespace {

using testing::expand_datatype;
using testing::load_case_table;

// A text that does not parse marks the test as failed but still yields integer 0, so the caller
// can go on. ASSERT_TRUE is not possible here, as it needs a function returning void.
Value parsed(const std::string& lexical, const std::string& datatype) {
  auto v = parse_value(lexical, expand_datatype(datatype));
  EXPECT_TRUE(v.ok()) << lexical;
  return v.ok() ? *v : Value::integer(Integer(0));
}

TEST(Arithmetic, PromotesTypesAndReportsErrors) {
  // Columns: operator, left text and datatype, right text and datatype, expected datatype,
  // expected canonical text. With "!" as the expected datatype, the last column is instead a part
  // of the error message.
  for (const auto& row : load_case_table("arithmetic.tsv", 7)) {
    SCOPED_TRACE(row.describe());
    Value a = parsed(row.fields[1], row.fields[2]);
    Value b = parsed(row.fields[3], row.fields[4]);
    const std::string& op = row.fields[0];
    // Any operator other than +, - and * falls through to divide, so a mistyped one in the table
    // is not reported as such.
    auto result = op == "+"   ? add(a, b)
                  : op == "-" ? subtract(a, b)
                  : op == "*" ? multiply(a, b)
                              : divide(a, b);
    if (row.fields[5] == "!") {
      ASSERT_FALSE(result.ok());
      EXPECT_NE(result.error().message.find(row.fields[6]), std::string::npos) << result.error().message;
      continue;
    }
    ASSERT_TRUE(result.ok()) << result.error().message;
    EXPECT_EQ(result->datatype_iri(), expand_datatype(row.fields[5]));
    EXPECT_EQ(*canonical_lexical(*result), row.fields[6]);
  }
}

TEST(Arithmetic, AppliesUnaryFunctionsPerType) {
  struct Case {
    const char* function;
    const char* lexical;
    const char* datatype;
    const char* expected;
  };
  // Negating the lowest 64-bit integer must leave 64 bits. Decimals are rounded to 18 fractional
  // digits, ties to even: 2.5 units of the last place become 2. In contrast, round sends halves
  // upwards, so 2.5 gives 3 and -2.5 gives -2. The double 0.49999999999999994 must give 0, though
  // adding 0.5 to it in double arithmetic yields 1.
  const Case cases[] = {
      {"neg", "-9223372036854775808", "xsd:integer", "9223372036854775808"},
      {"neg", "0", "xsd:double", "-0"},
      {"abs", "-2.5", "xsd:decimal", "2.5"},
      {"neg", "0.1234567890123456789012", "xsd:decimal", "-0.123456789012345679"},
      {"abs", "-0.0000000000000000025", "xsd:decimal", "0.000000000000000002"},
      {"abs", "-INF", "xsd:float", "INF"},
      {"ceil", "-2.5", "xsd:decimal", "-2"},
      {"ceil", "2.1", "xsd:double", "3"},
      {"floor", "-2.5", "xsd:decimal", "-3"},
      {"floor", "7", "xsd:short", "7"},
      {"round", "2.5", "xsd:decimal", "3"},
      {"round", "-2.5", "xsd:decimal", "-2"},
      {"round", "-2.51", "xsd:decimal", "-3"},
      {"round", "-2.5", "xsd:double", "-2"},
      {"round", "0.49999999999999994", "xsd:double", "0"},
      {"round", "NaN", "xsd:double", "NaN"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.function) + " " + c.lexical);
    Value v = parsed(c.lexical, c.datatype);
    std::string f = c.function;
    auto result = f == "neg"    ? negate(v)
                  : f == "abs"  ? absolute(v)
                  : f == "ceil" ? ceiling(v)
                  : f == "floor" ? floor(v)
                                 : round(v);
    ASSERT_TRUE(result.ok());
    EXPECT_EQ(*canonical_lexical(*result), c.expected);
  }
  // A string is refused even when its text reads as a number.
  auto text = negate(Value::string("1"));
  ASSERT_FALSE(text.ok());
  EXPECT_NE(text.error().message.find("non-numeric"), std::string::npos);
}

TEST(Arithmetic, StopsRunawayGrowthWithAnOverflowError) {
  // A one and 6000 zeros: squaring it would need 12001 digits, which must be refused, while
  // doubling it at the end of this test needs 6001 and must succeed.
  Value big = parsed("1" + std::string(6000, '0'), "xsd:integer");
  auto squared = multiply(big, big);
  ASSERT_FALSE(squared.ok());
  EXPECT_NE(squared.error().message.find("integer overflow"), std::string::npos);

  Value big_decimal = parsed("1" + std::string(6000, '0') + ".5", "xsd:decimal");
  auto product = multiply(big_decimal, big_decimal);
  ASSERT_FALSE(product.ok());
  EXPECT_NE(product.error().message.find("decimal overflow"), std::string::npos);

  // Long operands are fine as long as the rounded result fits the bound.
  const std::string thirds(10001, '3');
  // With 10001 threes after the point, the exact sum, difference and product are far longer than
  // 18 fractional digits. Times 3, for instance, gives 0.999... with 10001 nines, which rounds to
  // 1.
  Value long_fraction = parsed("0." + thirds, "xsd:decimal");
  Value huge = parsed("1" + std::string(12000, '0'), "xsd:decimal");
  struct Case {
    const char* name;
    base::Result<Value> result;
    const char* expected;
  };
  // The last two rows share the operand of 12001 digits: subtracted from itself it leaves 0 and is
  // accepted, but adding a fraction leaves a result that is still too long. So the bound applies
  // to the result, not to the operands.
  const Case long_operands[] = {
      {"sum", add(long_fraction, parsed("1", "xsd:integer")), "1.333333333333333333"},
      {"difference", subtract(parsed("1", "xsd:integer"), long_fraction), "0.666666666666666667"},
      {"product", multiply(long_fraction, parsed("3", "xsd:decimal")), "1"},
      {"quotient", divide(long_fraction, parsed("1", "xsd:integer")), "0.333333333333333333"},
      {"cancelled", subtract(huge, huge), "0"},
      {"overflow", add(huge, long_fraction), "!decimal overflow"},
  };
  for (const Case& c : long_operands) {
    SCOPED_TRACE(c.name);
    // A leading "!" marks an expected error; the text after it must occur in the message.
    if (c.expected[0] == '!') {
      ASSERT_FALSE(c.result.ok());
      EXPECT_NE(c.result.error().message.find(c.expected + 1), std::string::npos);
      continue;
    }
    ASSERT_TRUE(c.result.ok()) << c.result.error().message;
    EXPECT_EQ(*canonical_lexical(*c.result), c.expected);
  }
  // Within the bound the result is exact.
  auto sum = add(big, big);
  ASSERT_TRUE(sum.ok());
  EXPECT_EQ(*canonical_lexical(*sum), "2" + std::string(6000, '0'));
}

// Decimal quotients, small operands and those past 64 bits alike, equal the
// exact quotient rounded half to even at 18 fractional digits.
TEST(Arithmetic, DividesDecimalsRoundingTheExactQuotient) {
  // No coefficient is zero, since each one also serves as a divisor. The large ones sit at or near
  // the 64-bit limits.
  const std::int64_t coefficients[] = {1, -1, 2, 3, -7, 10, 25, 12345, 999999999999999999,
                                       9223372036854775807, -9223372036854775807,
                                       4611686018427387904, 3333333333333333333};
  const std::int32_t scales[] = {-3, 0, 1, 5, 18, 19, 25};
  // Builds c times 10 to the power -scale as an exact fraction: 25 at scale 1 is 5/2, and at scale
  // -3 it is 25000.
  auto exact = [](std::int64_t c, std::int32_t scale) {
    mpq_class q(mpz_class(static_cast<long>(c)));
    mpz_class ten;
    mpz_ui_pow_ui(ten.get_mpz_t(), 10, static_cast<unsigned long>(scale < 0 ? -scale : scale));
    if (scale < 0) q *= ten;
    else q /= ten;
    return q;
  };
  for (std::int64_t ca : coefficients)
    for (std::int32_t sa : scales)
      for (std::int64_t cb : coefficients)
        for (std::int32_t sb : scales) {
          Value a = Value::decimal(Decimal::from_parts(Integer(ca), sa));
          Value b = Value::decimal(Decimal::from_parts(Integer(cb), sb));
          mpq_class q = exact(ca, sa) / exact(cb, sb);
          mpz_class unit;
          mpz_ui_pow_ui(unit.get_mpz_t(), 10, 18);
          // Scaled by 10^18, the quotient counts units of the eighteenth fractional digit, so
          // rounding it to an integer rounds the decimal.
          q *= unit;
          q.canonicalize();
          mpz_class kept, rest;
          // Division truncates towards zero and the remainder takes the sign of the numerator,
          // hence the absolute values in the next comparison.
          mpz_tdiv_qr(kept.get_mpz_t(), rest.get_mpz_t(), q.get_num_mpz_t(), q.get_den_mpz_t());
          int c = cmp(abs(rest) * 2, abs(q.get_den()));
          // Twice the remainder against the denominator tells below, at or above half. For 25e-19
          // / 1, q is 5/2: kept 2, rest 1, a tie, and 2 is even, so it stays. For -7e-18 / 2, q is
          // -7/2: kept -3 is odd and becomes -4. The sign comes from q because kept may be 0, as
          // with -7e-19 / 1, which rounds to -1.
          if (c > 0 || (c == 0 && mpz_odd_p(kept.get_mpz_t()))) kept += sgn(q) < 0 ? -1 : 1;
          std::string expected = Decimal::from_parts(Integer::from_mpz(kept), 18).to_string();
          auto r = divide(a, b);
          ASSERT_TRUE(r.ok()) << r.error().message;
          EXPECT_EQ(*canonical_lexical(*r), expected)
              << ca << "e-" << sa << " / " << cb << "e-" << sb;
        }
}

// The machine-word road answers as the general one wherever it answers, and
// leaves to it exactly the results it cannot hold (and every error).
TEST(Arithmetic, SmallNumbersAnswerAsTheGeneralRoad) {
  const std::int64_t max = std::numeric_limits<std::int64_t>::max();
  const std::int64_t min = std::numeric_limits<std::int64_t>::min();
  std::vector<Value> values;
  // Chosen around the limits: 3037000500 is the smallest integer whose square exceeds the signed
  // 64-bit maximum. Every coefficient appears as integer, as short and as decimal at six scales,
  // which makes 88 values.
  for (std::int64_t c : {std::int64_t{0}, std::int64_t{1}, std::int64_t{-1}, std::int64_t{7},
                         std::int64_t{-25}, std::int64_t{4000}, std::int64_t{999999999999999999},
                         max, min, max / 3, std::int64_t{3037000500}}) {
    values.push_back(Value::integer(Integer(c)));
    values.push_back(Value::integer(Integer(c), Datatype::Short));
    for (std::int32_t scale : {-4, 1, 2, 9, 18, 19})
      values.push_back(Value::decimal(Decimal::from_parts(Integer(c), scale)));
  }
  const ArithmeticOp ops[] = {ArithmeticOp::Add, ArithmeticOp::Subtract, ArithmeticOp::Multiply,
                              ArithmeticOp::Divide};
  std::size_t answered = 0, total = 0;
  for (const Value& a : values) {
    auto sa = SmallNumber::of(a);
    // Both steps may decline: the value may have no small form, or its negation may not fit, as
    // for the lowest 64-bit integer.
    if (auto n = sa ? small_negate(*sa) : std::nullopt) {
      auto general = negate(a);
      ASSERT_TRUE(general.ok());
      EXPECT_EQ(n->text(), *canonical_lexical(*general)) << *canonical_lexical(a);
    }
    for (const Value& b : values) {
      auto sb = SmallNumber::of(b);
      for (ArithmeticOp op : ops) {
        // Computed for every pair, including division by zero, but not checked yet: an error
        // matters only if the small version has given an answer.
        auto general = op == ArithmeticOp::Add        ? add(a, b)
                       : op == ArithmeticOp::Subtract ? subtract(a, b)
                       : op == ArithmeticOp::Multiply ? multiply(a, b)
                                                      : divide(a, b);
        // Counted before the skips, so pairs without a small form also weigh on the share checked
        // at the end.
        ++total;
        if (!sa || !sb) continue;
        auto small = small_arithmetic(op, *sa, *sb);
        if (!small) continue;
        ++answered;
        SCOPED_TRACE(*canonical_lexical(a) + " op" + std::to_string(int(op)) + " " +
                     *canonical_lexical(b));
        // The small version must decline wherever the general one reports an error, so an answer
        // here requires a general result.
        ASSERT_TRUE(general.ok()) << general.error().message;
        EXPECT_EQ(small->datatype(), general->datatype());
        EXPECT_EQ(small->text(), *canonical_lexical(*general));
        // The number's own text was compared above; this also covers its conversion back to a
        // Value.
        EXPECT_EQ(*canonical_lexical(small->to_value()), *canonical_lexical(*general));
      }
    }
  }
  // Most of the grid fits machine words.
  EXPECT_GT(answered * 2, total);
}

}  // namespace
}  // namespace vezuzo::xsd
