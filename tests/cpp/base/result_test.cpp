/*
 * Chains small functions that return Result or Status, so that an error raised in the innermost
 * call must come out of the outermost one with its message unchanged. Also takes a move-only value
 * out of a Result and checks that a failed VZ_CHECK throws std::logic_error.
 */
#include "base/result.h"

#include <gtest/gtest.h>

#include <memory>

namespace vezuzo::base {
namespace {

Result<int> parse_digit(char c) {
  if (c < '0' || c > '9') return fail(std::string("not a digit: ") + c);
  return c - '0';
}

Result<int> sum_digits(std::string_view s) {
  int total = 0;
  for (char c : s) {
    VZ_ASSIGN_OR_RETURN(int d, parse_digit(c));
    total += d;
  }
  return total;
}

Status check_even(int n) {
  if (n % 2) return fail("odd");
  return {};
}

Result<int> even_sum(std::string_view s) {
  VZ_ASSIGN_OR_RETURN(int total, sum_digits(s));
  VZ_TRY(check_even(total));
  return total;
}

TEST(Result, PassesErrorsUpAndValuesThrough) {
  EXPECT_EQ(*even_sum("123"), 6);
  // The loop leaves at 'x' with the total still 1, so check_even never runs.
  EXPECT_EQ(even_sum("1x3").error().message, "not a digit: x");
  EXPECT_EQ(even_sum("12").error().message, "odd");
}

TEST(Result, HoldsMoveOnlyValues) {
  Result<std::unique_ptr<int>> r = std::make_unique<int>(7);
  ASSERT_TRUE(r.ok());
  std::unique_ptr<int> p = std::move(r).value();
  EXPECT_EQ(*p, 7);
}

TEST(Result, CheckThrowsLogicError) {
  EXPECT_THROW(VZ_CHECK(1 == 2, "one is two"), std::logic_error);
}

}  // namespace
}  // namespace vezuzo::base
