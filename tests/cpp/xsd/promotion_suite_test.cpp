// Runs the public SPARQL type-promotion suite (sparql10/type-promotion): each
// ASK query adds two typed literals of tP.ttl and asks whether the sum has a
// given datatype; the manifest says whether the answer is true or false.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include <re2/re2.h>

#include "support/testsuites.h"
#include "xsd/arithmetic.h"

namespace vezuzo::xsd {
namespace {

// A file that cannot be opened gives an empty string and no error. The count checks in the test
// are what notice missing data.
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
  RE2 literal_line(R"re(t:(\w+)\s+rdf:value\s+"([^"]*)"\^\^xsd:(\w+))re");
  std::string data = read_file(folder / "tP.ttl");
  {
    // The piece is a view into data that each match moves forward, so data must stay unchanged
    // while the loop runs.
    re2::StringPiece rest(data);
    std::string name, lexical, type;
    while (RE2::FindAndConsume(&rest, literal_line, &name, &lexical, &type)) {
      literals[name] = {lexical, xsd + type};
    }
  }
  ASSERT_GT(literals.size(), 10u);

  RE2 entry(R"re(qt:query\s+<([^>]+)>\s*\]\s*;\s*mf:result\s+<(\w+)\.ttl>)re");
  // The (?s:.) groups also match line breaks, since the two operand patterns and the filter may
  // stand on different lines of the query.
  RE2 operands(R"re(t:(\w+) rdf:value \?l(?s:.)*t:(\w+) rdf:value \?r(?s:.)*datatype\(\?l \+ \?r\) = xsd:(\w+))re");
  std::string manifest = read_file(folder / "manifest.ttl");
  int checked = 0;
  re2::StringPiece rest(manifest);
  std::string query_file, result;
  while (RE2::FindAndConsume(&rest, entry, &query_file, &result)) {
    // The name of the result file, true or false, is itself the answer, so that file is not
    // opened.
    bool expected = result == "true";
    SCOPED_TRACE(query_file);
    std::string query = read_file(folder / query_file);
    std::string left_name, right_name, sum_type;
    ASSERT_TRUE(RE2::PartialMatch(query, operands, &left_name, &right_name, &sum_type));
    const auto& [left_lexical, left_type] = literals.at(left_name);
    const auto& [right_lexical, right_type] = literals.at(right_name);
    auto left = parse_value(left_lexical, left_type);
    auto right = parse_value(right_lexical, right_type);
    ASSERT_TRUE(left.ok() && right.ok());
    auto sum = add(*left, *right);
    ASSERT_TRUE(sum.ok()) << sum.error().message;
    // Compares two truth values: an entry expecting false passes when the sum has some other
    // datatype than the one asked for.
    EXPECT_EQ(sum->datatype_iri() == xsd + sum_type, expected) << "sum typed " << sum->datatype_iri();
    ++checked;
  }
  // Without this bound, a manifest in which the pattern finds no entry would pass with nothing
  // checked.
  EXPECT_GT(checked, 20);
}

}  // namespace
}  // namespace vezuzo::xsd
