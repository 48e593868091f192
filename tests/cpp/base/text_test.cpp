#include "base/text.h"

#include <gtest/gtest.h>

namespace vezuzo::base {
namespace {

TEST(Text, TrimsUnicodeWhiteSpaceOnly) {
  EXPECT_EQ(trim_white_space("\xC2\xA0\xE2\x80\x80 x y\t\xE3\x80\x80"), "x y");
  EXPECT_EQ(trim_white_space("\xE2\x80\x8B" "x"), "\xE2\x80\x8B" "x");  // zero-width space is not blank
  EXPECT_EQ(trim_white_space(" \n "), "");
  EXPECT_EQ(trim_white_space("x\xE2\x80\xAF\xE1\x9A\x80"), "x");
  EXPECT_EQ(trim_leading_white_space("\xE2\x81\x9F x "), "x ");
  // A lone continuation byte at the end is not mistaken for part of a blank.
  EXPECT_EQ(trim_white_space("x\x80"), "x\x80");
}

TEST(Text, AsciiCaseAndHexDigits) {
  EXPECT_TRUE(ascii_equal_ignoring_case("SeLeCt", "select"));
  EXPECT_FALSE(ascii_equal_ignoring_case("select", "selec"));
  EXPECT_FALSE(ascii_equal_ignoring_case("\xC3\x89", "\xC3\xA9"));  // only ASCII folds
  EXPECT_EQ(hex_digit_value('7'), 7);
  EXPECT_EQ(hex_digit_value('b'), 11);
  EXPECT_EQ(hex_digit_value('F'), 15);
  EXPECT_EQ(hex_digit_value('g'), -1);
}

}  // namespace
}  // namespace vezuzo::base
