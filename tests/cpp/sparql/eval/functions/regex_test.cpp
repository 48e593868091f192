#include "sparql/eval/functions/regex.h"

#include <gtest/gtest.h>

#include <span>
#include <string>
#include <vector>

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

// With "i" a character matches when one of its case variants (the
// characters one case mapping away) matches: property escapes, ranges and
// single characters alike.
TEST(Regex, IgnoresCaseThroughCaseVariants) {
  struct Row {
    const char* pattern;
    const char* text;
    bool match;
  };
  const Row rows[] = {
      {"^\\p{Lu}$", "c", true},
      {"^\\p{Lu}$", "C", true},
      {"^\\p{Lu}$", "7", false},
      {"^\\p{Ll}$", "C", true},
      {"^\\p{Ll}$", "\xE2\x84\xAA", true},           // Kelvin sign lower-cases to k
      {"^\\p{Lu}$", "\xC7\x85", true},                // title-case ǅ upper-cases to Ǆ
      {"^\\p{Lu}+$", "\xCE\xB1\xCF\x82\xC3\x9F", true},  // α ς ß
      {"^\\P{Ll}$", "a", true},                      // A is no Ll
      {"^[\\p{Lu}0-9]$", "c", true},
      {"^[\\p{Lu}0-9]$", "-", false},
      {"^[^\\p{Lu}]$", "c", false},                  // the class negated after folding
      {"^[a-z]$", "\xC4\xB1", false},                // dotless ı: no variant of a-z
      {"^[A-Z]$", "\xC4\xB1", true},                 // ...it upper-cases to I
      {"^[a-z]$", "\xC4\xB0", false},                // İ lower-cases to two characters
      {"^[a-z]$", "\xE2\x84\xAA", true},            // Kelvin sign: k
      {"^[A-Z]$", "\xE2\x84\xAA", false},
      {"^\xE2\x84\xAA$", "k", true},
      {"^\xE2\x84\xAA$", "K", false},
      {"^[a-z]$", "\xC5\xBF", false},                // long ſ upper-cases to S
      {"^[A-Z]$", "\xC5\xBF", true},
      {"^\xC5\xBF$", "S", true},
      {"^\xC5\xBF$", "s", false},
      {"^\xCF\x82$", "\xCE\xA3", true},            // final ς and Σ
      {"^\xCF\x82$", "\xCF\x83", false},           // final ς and small σ
      {"^[\xCE\xB1-\xCF\x89]$", "\xCE\xA3", true},  // [α-ω] and Σ
      {"^\\p{Lu}$", "\xC4\xB1", true},              // ı upper-cases to I
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(std::string(row.pattern) + " on " + row.text);
    auto re = Regex::compile(row.pattern, "i");
    ASSERT_TRUE(re.ok()) << re.error().message;
    EXPECT_EQ((*re)->search(row.text), row.match);
    auto exact = Regex::compile(row.pattern, "");
    ASSERT_TRUE(exact.ok());
    if (std::string_view(row.pattern).find("[^") == std::string_view::npos) {
      EXPECT_TRUE(row.match || !(*exact)->search(row.text)) << "folding only adds";
    }
  }
  auto bad = Regex::compile("\\p{NoSuchProperty}", "i");
  EXPECT_FALSE(bad.ok());
}

// Invalid: XPath refuses the pattern or a flag (RE2 alone would take some,
// "a{,3}" and "a}" as text, "\p{Greek}" as a script). Unsupported: XPath
// takes it and RE2 cannot match it.
TEST(Regex, RefusesWhatXPathOrRe2CannotExpress) {
  struct Row {
    const char* pattern;
    const char* flags;
    RegexFault fault;
    const char* fragment;
  };
  constexpr RegexFault kInvalid = RegexFault::Invalid, kUnsupported = RegexFault::Unsupported;
  const Row rows[] = {
      {"a", "z", kInvalid, "flags \"z\": unknown flag z"},
      {"[a-z-[aeiou]x]", "", kInvalid, "subtracted class must end"},
      {"[a[b]]", "", kInvalid, "nested"},
      {"[z-a]", "", kInvalid, "range"},
      {"[a-\\d]", "", kInvalid, "range"},
      {"\\p{IsNoSuchBlock}", "", kInvalid, "unknown block escape \\p{IsNoSuchBlock}"},
      {"[\\P{IsNoSuchBlock}]", "i", kInvalid, "unknown block escape \\P{IsNoSuchBlock}"},
      {"\\p{Greek}", "", kInvalid, "unknown category escape \\p{Greek}"},
      {"\\p{^L}", "", kInvalid, "unknown category escape"},
      {"[abc", "", kInvalid, "unclosed character class"},
      {"(?=a)", "", kInvalid, "unknown group syntax"},
      {"a\\", "", kInvalid, "trailing"},
      {"(a", "", kInvalid, "unclosed group"},
      {"a)", "", kInvalid, "unmatched )"},
      {"a{,3}", "", kInvalid, "malformed quantifier {,"},
      {"a{2", "", kInvalid, "malformed quantifier"},
      {"a{3,2}", "", kInvalid, "reversed"},
      {"a}", "", kInvalid, "unescaped }"},
      {"a]", "", kInvalid, "unescaped ]"},
      {"*a", "", kInvalid, "follows nothing"},
      {"a**", "", kInvalid, "follows nothing"},
      {"a|+", "", kInvalid, "follows nothing"},
      {"\\1(a)", "", kInvalid, "back-reference \\1 names no group closed before it"},
      {"(a\\1)", "", kInvalid, "names no group closed"},
      {"[\\1]", "", kInvalid, "unknown escape \\1"},
      {"\\0", "", kInvalid, "unknown escape \\0"},
      {"(a)\\1", "", kUnsupported, "back-reference \\1 is not supported"},
      {"^(a)(?:b)\\1$", "i", kUnsupported, "back-reference \\1"},
      {"a{1001}", "", kUnsupported, "counts past 1000"},
      // RE2 bounds the product of nested counts ({n,m} counting m, {n,} n).
      {"(?:(?:a{1000}){1000}){1000}", "", kUnsupported,
       "nested repetition counts multiply to 1000000, past the limit of 1000"},
      {"^(a{100}){100}$", "", kUnsupported, "nested repetition counts multiply to 10000, past the limit of 1000"},
      {"^(a{500}){3}$", "", kUnsupported, "multiply to 1500,"},
      {"((a{2,}b){0,11})+(c{100}){11}", "", kUnsupported, "multiply to 1100,"},
      {"(((a){2}|b{501})c){2}", "x", kUnsupported, "multiply to 1002,"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.pattern);
    auto compiled = Regex::prepare(row.pattern, row.flags);
    ASSERT_EQ(compiled->regex, nullptr);
    EXPECT_EQ(compiled->fault, row.fault);
    EXPECT_TRUE(compiled->message.starts_with(row.fault == kInvalid ? "invalid regular expression "
                                                                    : "unsupported regular expression \""))
        << compiled->message;
    EXPECT_NE(compiled->message.find(row.fragment), std::string::npos) << compiled->message;
    auto refused = Regex::compile(row.pattern, row.flags);
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error().message, compiled->message);
  }
}

std::vector<std::string> words(const char* list) {
  std::vector<std::string> out;
  std::string w;
  for (const char* c = list;; ++c) {
    if (*c == ' ' || !*c) {
      out.push_back(w), w.clear();
      if (!*c) break;
    } else {
      w += *c;
    }
  }
  return out;
}

struct MatchRow {
  const char* pattern;
  const char* flags;
  const char* yes;  // texts matching, space-separated
  const char* no;   // texts not matching
};

void check_matches(std::span<const MatchRow> rows) {
  for (const auto& row : rows) {
    SCOPED_TRACE(std::string(row.pattern) + " /" + row.flags);
    auto re = Regex::compile(row.pattern, row.flags);
    ASSERT_TRUE(re.ok()) << re.error().message;
    for (const auto& text : words(row.yes)) EXPECT_TRUE((*re)->search(text)) << text;
    if (!*row.no) continue;
    for (const auto& text : words(row.no)) EXPECT_FALSE((*re)->search(text)) << text;
  }
}

// What RE2 has no syntax for, or spells with another meaning: blocks, the
// unassigned code points (in \p{C}, \p{Cn}, \W), quantifiers as XPath has
// them (reluctant, white space removed by x).
TEST(Regex, MatchesXPathConstructsRe2SpellsOtherwise) {
  const MatchRow rows[] = {
      {"^\\p{IsBasicLatin}+$", "", "abc ~", "\xc3\xa9 a\xc3\xa9"},
      {"^\\P{IsBasicLatin}$", "", "\xc3\xa9", "a"},
      {"^[\\p{IsGreek}-[\\p{Lu}]]$", "", "\xcf\x83", "\xce\xa3 a"},
      {"^\\p{IsBasicLatin}$", "i", "K \xe2\x84\xaa", "\xc3\xa9"},  // the Kelvin sign folds to k
      {"^\\p{IsSpecials}$", "", "\xef\xbf\xbd", "a"},
      {"^\\p{IsPrivateUse}$", "", "\xee\x80\x80 \xf3\xb0\x80\x80", "a"},
      {"^\\p{Cn}$", "", "\xcd\xb8", "a \x01"},  // U+0378 is unassigned
      {"^\\P{Cn}$", "", "a \x01", "\xcd\xb8"},
      {"^\\p{C}$", "", "\xcd\xb8 \x01", "a"},
      {"^[\\P{C}]$", "", "a", "\xcd\xb8"},
      {"^\\W$", "", "\xcd\xb8 !", "a"},
      {"^[\\W]$", "", "\xcd\xb8", "a"},
      {"^a{2,3}?$", "", "aa aaa", "a aaaa"},
      {"^a{1, 2}$", "x", "a aa", "aaa"},
      {"^(?:ab){2}$", "", "abab", "ab"},
  };
  check_matches(rows);
}

// Class subtraction and negated escapes inside classes, which RE2 lacks:
// each class becomes one set of code points.
TEST(Regex, SubtractsCharacterClasses) {
  const MatchRow rows[] = {
      {"^[a-z-[aeiou]]+$", "", "bcd xyz", "a bca B"},
      {"^[a-z-[aeiou-[e]]]$", "", "b e z", "a o u E"},
      {"^[a-z-[aeiou]]$", "i", "b B z Z", "a A E"},
      {"^[^a-z-[0-9]]$", "", "A % \xc3\xa9", "a z 5"},
      {"^[\\w-[\\d_]]$", "", "a \xc3\xa9 +", "5 \xd9\xa3 - !"},
      {"^[\\p{L}-[\\p{Lu}]]$", "", "a \xc3\xa9", "A \xc3\x89 1"},
      {"^[\\p{Lu}-[A-D]]$", "", "E Z \xc3\x89", "A D e"},
      {"^[\\D-[\\s]]$", "", "a -", "5 \xd9\xa3"},
      {"^[\\S\\D]+$", "", "a5 \t", ""},
      {"^[^\\w\\s]$", "", "! -", "a 5"},
      {"^[\\I-[\\s]]$", "", "5 -", "a _ :"},
      {"^[a-c-[a-c]]?$", "", "", "a b"},
      {"^[\\-a]+$", "", "-a a-", "b"},
      {"^[-a-[-]]$", "", "a", "-"},
      {"^x[ab-[b]]{2}y$", "", "xaay", "xaby xay"},
  };
  check_matches(rows);
}

// Nested counts whose product stays within RE2's bound of 1000 are kept.
TEST(Regex, MatchesNestedCountsWithinTheLimit) {
  const std::string thousand(1000, 'a'), fewer(999, 'a');
  struct Row {
    const char* pattern;
    std::string yes, no;
  };
  const Row rows[] = {
      {"^(?:(?:a{10}){10}){10}$", thousand, fewer},
      {"^(a{2,}){500}$", thousand, fewer},
      {"^(a{500}){2}(b{0}){1000}$", thousand, thousand + "b"},
      {"^((a{0,500})b{2}){2}$", "abbaabb", "bbb"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.pattern);
    auto re = Regex::compile(row.pattern, "");
    ASSERT_TRUE(re.ok()) << re.error().message;
    EXPECT_TRUE((*re)->search(row.yes));
    EXPECT_FALSE((*re)->search(row.no));
  }
}

// \i and \c are XML's name characters (NameStartChar, NameChar), not
// Unicode's letters: ª and µ are letters but no name characters, combining
// marks and ASCII digits only continue a name.
TEST(Regex, MatchesXmlNameCharacters) {
  const MatchRow rows[] = {
      {"^\\i$", "", "a Z _ : \xc3\x80 \xcd\xbf \xe3\x80\x81 \xf0\x90\x80\x80",
       "\xc2\xaa \xc2\xb5 5 - . \xc2\xb7 \xc3\x97 \xcd\xbe \xcc\x80 \xe2\x80\xbf \xc2\xb2"},
      {"^\\c$", "", "a _ : 5 - . \xc2\xb7 \xcc\x80 \xe2\x80\xbf \xc3\x80",
       "\xc2\xaa \xc2\xb5 \xc2\xb2 \xc3\x97 \xcd\xbe ! /"},
      {"^\\I$", "", "\xc2\xaa \xc2\xb5 5 - \xcc\x80", "a _ : \xc3\x80"},
      {"^\\C$", "", "\xc2\xaa \xc2\xb5 \xc2\xb2 !", "a 5 - . \xc2\xb7"},
      {"^\\i\\c*$", "", "_a-1.b x:y \xc3\xa9t\xc3\xa9", "1a -a \xc2\xaa" "b"},
      {"^[\\i-[:]]$", "", "a _ \xc3\x80", ": \xc2\xaa \xc2\xb5"},
      {"^[\\c-[\\i]]$", "", "5 - . \xc2\xb7 \xcc\x80", "a : \xc2\xaa"},
      {"^[^\\i]$", "", "\xc2\xaa \xc2\xb5 5", "a :"},
      {"^[\\I-[\\d]]$", "", "\xc2\xaa -", "a 5"},
      {"^[\\C\\d]$", "", "\xc2\xb5 5 \xd9\xa3", "a -"},
  };
  check_matches(rows);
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

// Under q nothing in the replacement is special either.
TEST(Regex, ReplacesLiterallyUnderQ) {
  struct Row {
    const char* pattern;
    const char* flags;
    const char* text;
    const char* replacement;
    const char* expected;
  };
  const Row rows[] = {
      {"b", "q", "abc", "$1", "a$1c"},
      {"b", "q", "abc", "$", "a$c"},
      {"b", "q", "abc", "\\", "a\\c"},
      {"b", "q", "abc", "\\0\\$", "a\\0\\$c"},
      {"(b)", "q", "a(b)c", "[$1]", "a[$1]c"},
      {"B", "qi", "abcb", "$0", "a$0c$0"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(std::string(row.pattern) + " /" + row.flags + " -> " + row.replacement);
    auto re = Regex::compile(row.pattern, row.flags);
    ASSERT_TRUE(re.ok()) << re.error().message;
    auto out = (*re)->replace(row.text, row.replacement);
    ASSERT_TRUE(out.ok()) << out.error().message;
    EXPECT_EQ(*out, row.expected);
  }
}

}  // namespace
}  // namespace vezuzo::sparql
