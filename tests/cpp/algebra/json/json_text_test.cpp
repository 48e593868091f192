// Parsing caller text: depth is checked before any tree is built.

#include <gtest/gtest.h>

#include <string>

#include "algebra/json/deserialize.h"
#include "algebra/json/json_text.h"

namespace vezuzo::algebra::json {
namespace {

TEST(AlgebraJsonText, RefusesDeepNestingBeforeParsing) {
  std::string deep(1'000'000, '[');  // unbalanced too: the depth check comes first
  auto parsed = parse_json_text(deep);
  ASSERT_FALSE(parsed.ok());
  EXPECT_EQ(parsed.error().message,
            "json nested deeper than " + std::to_string(kMaxJsonDepth) + " levels");

  std::string at_limit = std::string(8, '[') + std::string(8, ']');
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
  const Row rows[] = {
      {"{\"a\":", "invalid json: parse error"},
      {"", "invalid json: parse error"},
      {"[1,]", "invalid json: parse error"},
      {"\"\xff\"", "invalid json: parse error"},
      {"{} extra", "invalid json: parse error"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.text);
    auto parsed = parse_json_text(row.text);
    ASSERT_FALSE(parsed.ok());
    EXPECT_NE(parsed.error().message.find(row.fragment), std::string::npos) << parsed.error().message;
  }
}

TEST(AlgebraJsonText, ParsedTextReadsAsAShape) {
  auto parsed = parse_json_text(R"({"Not":3})");
  ASSERT_TRUE(parsed.ok());
  auto shape = deserialize<Shape>(std::move(*parsed));
  ASSERT_TRUE(shape.ok());
  EXPECT_TRUE(*shape == Shape(Shape::Not{3}));
}

}  // namespace
}  // namespace vezuzo::algebra::json
