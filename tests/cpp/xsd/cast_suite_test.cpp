// Runs the casts of the public SPARQL cast suite: every result row of
// sparql11/cast/cast-*.srx holds the source literal ?v and, when the cast
// succeeds, its expected value. Values are compared, not texts, since the
// suite writes results in non-canonical forms ("1.0E0").

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "support/testsuites.h"
#include "xsd/cast.h"
#include "xsd/compare.h"

namespace vezuzo::xsd {
namespace {

struct Literal {
  std::string lexical;
  std::string datatype;
};

// The <literal> or <uri> of one named binding in a result block.
std::optional<Literal> binding(const std::string& block, const std::string& name, bool& is_iri) {
  std::size_t at = block.find("<binding name=\"" + name + "\">");
  is_iri = false;
  if (at == std::string::npos) return std::nullopt;
  std::size_t open = block.find('<', at + 1);
  if (block.compare(open, 5, "<uri>") == 0) {
    is_iri = true;
    return std::nullopt;
  }
  std::size_t close_tag = block.find('>', open);
  std::size_t end = block.find("</literal>", close_tag);
  Literal literal{block.substr(close_tag + 1, end - close_tag - 1), "http://www.w3.org/2001/XMLSchema#string"};
  std::string tag = block.substr(open, close_tag - open);
  std::size_t dt = tag.find("datatype=\"");
  if (dt != std::string::npos) {
    std::size_t start = dt + 10;
    literal.datatype = tag.substr(start, tag.find('"', start) - start);
  }
  return literal;
}

TEST(CastSuite, MatchesThePublicCastResults) {
  VZ_REQUIRE_TESTSUITES(root);
  const std::pair<const char*, const char*> files[] = {
      {"cast-bool.srx", "boolean"}, {"cast-decimal.srx", "decimal"}, {"cast-double.srx", "double"},
      {"cast-float.srx", "float"},  {"cast-int.srx", "integer"},     {"cast-string.srx", "string"}};
  int checked = 0;
  for (const auto& [file, target_name] : files) {
    std::ifstream in(std::filesystem::path(root) / "sparql11" / "cast" / file);
    ASSERT_TRUE(in.good()) << file;
    std::stringstream text;
    text << in.rdbuf();
    std::string document = text.str();
    std::string target = std::string("http://www.w3.org/2001/XMLSchema#") + target_name;
    for (std::size_t at = document.find("<result>"); at != std::string::npos;
         at = document.find("<result>", at + 1)) {
      std::string block = document.substr(at, document.find("</result>", at) - at);
      bool source_is_iri = false;
      bool result_is_iri = false;
      auto source = binding(block, "v", source_is_iri);
      auto expected = binding(block, target_name, result_is_iri);
      if (source_is_iri) continue;  // IRIs are cast by the evaluator, not here
      ASSERT_TRUE(source.has_value());
      SCOPED_TRACE(std::string(file) + ": \"" + source->lexical + "\"^^<" + source->datatype + ">");
      auto result = cast_to(source->lexical, source->datatype, target);
      ++checked;
      if (!expected) {
        EXPECT_FALSE(result.ok()) << "expected an error";
        continue;
      }
      ASSERT_TRUE(result.ok()) << result.error().message;
      auto expected_value = parse_value(expected->lexical, expected->datatype);
      ASSERT_TRUE(expected_value.ok());
      EXPECT_EQ(result->datatype_iri(), expected->datatype);
      EXPECT_EQ(compare_values(*result, *expected_value), ValueOrdering::Equal)
          << "got " << *canonical_lexical(*result) << ", expected " << expected->lexical;
    }
  }
  EXPECT_GT(checked, 100);
}

}  // namespace
}  // namespace vezuzo::xsd
