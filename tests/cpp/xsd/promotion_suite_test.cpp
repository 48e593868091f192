// Runs the public SPARQL type-promotion suite (sparql10/type-promotion): each
// ASK query adds two typed literals of tP.ttl and asks whether the sum has a
// given datatype; the manifest says whether the answer is true or false.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>

#include "support/testsuites.h"
#include "xsd/arithmetic.h"

namespace vezuzo::xsd {
namespace {

std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST(PromotionSuite, GivesTheSumTheExpectedDatatype) {
  VZ_REQUIRE_TESTSUITES(root);
  std::filesystem::path folder = std::filesystem::path(root) / "sparql10" / "type-promotion";
  const std::string xsd = "http://www.w3.org/2001/XMLSchema#";

  std::map<std::string, std::pair<std::string, std::string>> literals;  // name -> lexical, datatype
  std::regex literal_line(R"re(t:(\w+)\s+rdf:value\s+"([^"]*)"\^\^xsd:(\w+))re");
  std::string data = read_file(folder / "tP.ttl");
  for (std::sregex_iterator it(data.begin(), data.end(), literal_line), end; it != end; ++it) {
    literals[(*it)[1]] = {(*it)[2], xsd + std::string((*it)[3])};
  }
  ASSERT_GT(literals.size(), 10u);

  std::regex entry(R"re(qt:query\s+<([^>]+)>\s*\]\s*;\s*mf:result\s+<(\w+)\.ttl>)re");
  std::regex operands(R"re(t:(\w+) rdf:value \?l[\s\S]*t:(\w+) rdf:value \?r[\s\S]*datatype\(\?l \+ \?r\) = xsd:(\w+))re");
  std::string manifest = read_file(folder / "manifest.ttl");
  int checked = 0;
  for (std::sregex_iterator it(manifest.begin(), manifest.end(), entry), end; it != end; ++it) {
    std::string query_file = (*it)[1];
    bool expected = (*it)[2] == "true";
    SCOPED_TRACE(query_file);
    std::string query = read_file(folder / query_file);
    std::smatch m;
    ASSERT_TRUE(std::regex_search(query, m, operands));
    const auto& [left_lexical, left_type] = literals.at(m[1]);
    const auto& [right_lexical, right_type] = literals.at(m[2]);
    auto left = parse_value(left_lexical, left_type);
    auto right = parse_value(right_lexical, right_type);
    ASSERT_TRUE(left.ok() && right.ok());
    auto sum = add(*left, *right);
    ASSERT_TRUE(sum.ok()) << sum.error().message;
    EXPECT_EQ(sum->datatype_iri() == xsd + std::string(m[3]), expected) << "sum typed " << sum->datatype_iri();
    ++checked;
  }
  EXPECT_GT(checked, 20);
}

}  // namespace
}  // namespace vezuzo::xsd
