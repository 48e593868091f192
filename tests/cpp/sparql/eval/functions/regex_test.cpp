#include "sparql/eval/functions/regex.h"

#include <gtest/gtest.h>

namespace vezuzo::sparql {
namespace {

TEST(Regex, MatchesWithXPathFlags) {
  struct Row {
    const char* pattern;
    const char* flags;
    const char* text;
    bool match;
  };
  const Row rows[] = {
      {"^ab", "", "abc", true},
      {"^AB", "i", "abc", true},
      {"a.c", "", "a\nc", false},
      {"a.c", "s", "a\nc", true},
      {"a.c", "", "a\rc", false},
      {"^b$", "m", "a\nb\nc", true},
      {"^b$", "", "a\nb\nc", false},
      {"a b c", "x", "abc", true},
      {"a[ ]b", "x", "a b", true},
      {"a.b", "q", "a.b", true},
      {"a.b", "q", "axb", false},
      {"A.B", "qi", "a.b", true},
      {"\\d+", "", "x\xd9\xa3", true},  // Arabic-Indic digit is \p{Nd}
      {"^\\w+$", "", "caf\xc3\xa9", true},
      {"^\\s$", "", "\t", true},
      {"[\\d]", "", "7", true},
      {"(?:ab)+", "", "abab", true},
      {"", "", "anything", true},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(std::string(row.pattern) + " /" + row.flags + " on " + row.text);
    auto re = Regex::compile(row.pattern, row.flags);
    ASSERT_TRUE(re.ok()) << re.error().message;
    EXPECT_EQ((*re)->search(row.text), row.match);
  }
}

TEST(Regex, RefusesWhatRe2OrXPathCannotExpress) {
  struct Row {
    const char* pattern;
    const char* flags;
    const char* fragment;
  };
  const Row rows[] = {
      {"(a)\\1", "", "back-references"},
      {"a", "z", "flags"},
      {"[a-z-[aeiou]]", "", "subtraction"},
      {"\\p{IsBasicLatin}", "", "block"},
      {"[abc", "", "unclosed"},
      {"(?=a)", "", "group"},
      {"a\\", "", "trailing"},
      {"(a", "", "invalid regular expression"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.pattern);
    auto re = Regex::compile(row.pattern, row.flags);
    ASSERT_FALSE(re.ok());
    EXPECT_NE(re.error().message.find(row.fragment), std::string::npos) << re.error().message;
  }
}

TEST(Regex, CachesCompiledPatternsByPatternAndFlags) {
  auto a = Regex::compile("x+y", "i");
  auto b = Regex::compile("x+y", "i");
  auto c = Regex::compile("x+y", "");
  ASSERT_TRUE(a.ok() && b.ok() && c.ok());
  EXPECT_EQ(a->get(), b->get());
  EXPECT_NE(a->get(), c->get());
}

TEST(Regex, ReplacesWithGroupReferencesAndEscapes) {
  struct Row {
    const char* pattern;
    const char* text;
    const char* replacement;
    const char* expected;
  };
  const Row rows[] = {
      {"b", "abcb", "X", "aXcX"},
      {"(a)(b)", "ab", "$2$1", "ba"},
      {"a", "a", "\\$1", "$1"},
      {"a", "a", "\\\\", "\\"},
      {"(a)", "a", "$5", ""},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.replacement);
    auto re = Regex::compile(row.pattern, "");
    ASSERT_TRUE(re.ok());
    auto out = (*re)->replace(row.text, row.replacement);
    ASSERT_TRUE(out.ok()) << out.error().message;
    EXPECT_EQ(*out, row.expected);
  }
  auto empty = Regex::compile("a*", "");
  ASSERT_TRUE(empty.ok());
  auto refused = (*empty)->replace("aaa", "b");
  ASSERT_FALSE(refused.ok());
  EXPECT_NE(refused.error().message.find("empty string"), std::string::npos);
  auto dollar = Regex::compile("a", "");
  EXPECT_FALSE((*dollar)->replace("a", "$").ok());
}

}  // namespace
}  // namespace vezuzo::sparql
