// Parsing caller text: depth is checked before any tree is built.

#include <gtest/gtest.h>

#include <string>

#include "algebra/json/deserialize.h"
#include "algebra/json/json_text.h"

namespace vezuzo::algebra::json {
namespace {

TEST(AlgebraJsonText, RefusesDeepNestingBeforeParsing) {
  // A million open brackets would also be a syntax error, so the message checked below proves
  // which check ran first.
  std::string deep(1'000'000, '[');  // unbalanced too: the depth check comes first
  auto parsed = parse_json_text(deep);
  ASSERT_FALSE(parsed.ok());
  EXPECT_EQ(parsed.error().message,
            "json nested deeper than " + std::to_string(kMaxJsonDepth) + " levels");

  std::string at_limit = std::string(8, '[') + std::string(8, ']');
  // The limit is inclusive: 8 levels pass with a limit of 8, and one more pair of brackets around
  // the same text is refused.
  EXPECT_TRUE(parse_json_text(at_limit, 8).ok());
  EXPECT_FALSE(parse_json_text("[" + at_limit + "]", 8).ok());
  // Brackets inside strings, escaped quotes included, are not nesting.
  EXPECT_TRUE(parse_json_text(R"(["[[[[\"[[[[", "{{{{"])", 2).ok());
}

TEST(AlgebraJsonText, SyntaxErrorsAreValues) {
  struct Row {
    std::string_view text;
    std::string_view fragment;
  };
  // Only a fragment is compared, so detail after it may vary. In the last row the two keys are
  // spelled differently but decode to the same name, so duplicates are compared after unescaping.
  const Row rows[] = {
      {"{\"a\":", "invalid json: parse error"},
      {"", "invalid json: parse error"},
      {"[1,]", "invalid json: parse error"},
      {"\"\xff\"", "invalid json: parse error"},
      {"{} extra", "invalid json: parse error"},
      {R"({"a":1,"b":{"a":2,"c":[{"a":3}]},"a":4})", R"(invalid json: key "a" given twice in one object)"},
      {R"({"a\"":1,"a\u0022":2})", R"(invalid json: key "a"" given twice in one object)"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.text);
    auto parsed = parse_json_text(row.text);
    // Fatal on purpose: the next line reads the error, which exists only if parsing failed.
    ASSERT_FALSE(parsed.ok());
    EXPECT_NE(parsed.error().message.find(row.fragment), std::string::npos) << parsed.error().message;
  }
}

TEST(AlgebraJsonText, SameKeyInDifferentObjectsIsFine) {
  auto parsed = parse_json_text(R"({"a":{"a":{"a":[{"a":1},{"a":2}]}},"b":[{"a":1,"b":"a"}],"c":"a"})");
  ASSERT_TRUE(parsed.ok()) << parsed.error().message;
  // The key "a" occurs at several depths here; reading the innermost one shows that no level
  // overwrote another.
  EXPECT_EQ((*parsed)["a"]["a"]["a"][1]["a"], 2);

  // Past the small-object threshold keys are checked through a hash set.
  std::string wide = "{";
  // The text ends in a comma, so both endings below only add a last key and the closing brace.
  for (int i = 0; i < 100; ++i) wide += "\"k" + std::to_string(i) + "\":[" + std::to_string(i) + "],";
  EXPECT_TRUE(parse_json_text(wide + "\"last\":0}").ok());
  // The repeat comes last, after 100 distinct keys, so the check must remember the whole object
  // and not just nearby keys.
  auto twice = parse_json_text(wide + "\"k42\":0}");
  ASSERT_FALSE(twice.ok());
  EXPECT_EQ(twice.error().message, R"(invalid json: key "k42" given twice in one object)");
}

TEST(AlgebraJsonText, ParsedTextReadsAsAShape) {
  auto parsed = parse_json_text(R"({"Not":3})");
  ASSERT_TRUE(parsed.ok());
  auto shape = deserialize<Shape>(std::move(*parsed));
  ASSERT_TRUE(shape.ok());
  // Shape ids are not resolved while reading: 3 is accepted although there is no arena to look it
  // up in.
  EXPECT_TRUE(*shape == Shape(Shape::Not{3}));
}

}  // namespace
}  // namespace vezuzo::algebra::json
