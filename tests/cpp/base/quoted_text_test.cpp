// Error texts quote user text so that whatever it holds reads as one line of
// printable text and shows the user which bytes were there.

#include <gtest/gtest.h>

#include <string>

#include "base/quoted_text.h"

namespace vezuzo::base {
namespace {

TEST(QuotedText, EscapesWhatWouldNotPrintAndKeepsTheRest) {
  struct Case {
    std::string text;
    std::string quoted;
  };
  const Case cases[] = {
      {"", "\"\""},
      {"ex:p", "\"ex:p\""},
      {"say \"hi\"", "\"say \\\"hi\\\"\""},
      {"a'b", "\"a'b\""},  // the other quote stays as it is
      {"back\\slash", "\"back\\\\slash\""},
      {"t\tr\rn\n", "\"t\\tr\\rn\\n\""},
      {std::string("nul\0end", 7), "\"nul\\0end\""},
      {"\x01\x7f", "\"\\u{1}\\u{7f}\""},
      {"caf\xc3\xa9 \xe2\x82\xac", "\"caf\xc3\xa9 \xe2\x82\xac\""},  // letters and symbols print
      {"\xc2\xa0", "\"\\u{a0}\""},                                    // no-break space
      {"e\xcc\x81", "\"e\\u{301}\""},                                 // combining mark
      {"\xe2\x80\x8b", "\"\\u{200b}\""},                              // format character
      {"\xef\xbf\xbf", "\"\\u{ffff}\""},                              // unassigned
      {"\xff" "a\xc3", "\"\\xffa\\xc3\""},                            // not UTF-8: byte by byte
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.quoted);
    EXPECT_EQ(quote_text(c.text), c.quoted);
  }
}

TEST(QuotedText, CharactersTakeSingleQuotes) {
  EXPECT_EQ(quote_char('a'), "'a'");
  EXPECT_EQ(quote_char('\''), "'\\''");
  EXPECT_EQ(quote_char('"'), "'\"'");
  EXPECT_EQ(quote_char(0x300), "'\\u{300}'");
  EXPECT_EQ(quote_char(0x1F600), "'\xf0\x9f\x98\x80'");
}

TEST(QuotedText, UnprintableAgreesWithTheRangeTable) {
  // Both ends of a range and the code points just outside it.
  EXPECT_FALSE(unprintable(' '));
  EXPECT_TRUE(unprintable(0x1F));
  EXPECT_TRUE(unprintable(0x80));
  EXPECT_TRUE(unprintable(0xA0));
  EXPECT_FALSE(unprintable(0xA1));
  EXPECT_FALSE(unprintable(0x2FF));
  EXPECT_TRUE(unprintable(0x300));
  EXPECT_TRUE(unprintable(0x36F));
  EXPECT_FALSE(unprintable(0x370));
  EXPECT_TRUE(unprintable(0xD800));  // a surrogate never prints
}

}  // namespace
}  // namespace vezuzo::base
