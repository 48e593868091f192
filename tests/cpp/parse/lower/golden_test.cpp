// Golden lowerings of small shapes graphs: every shape of the arena in
// compact notation with its id, statements, rules and diagnostics.

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "lowering_fixture.h"

namespace vezuzo::parse::lower {
namespace {

using testing::dump_lowering;
using testing::load_turtle;

struct GoldenCase {
  const char* name;
  const char* turtle;
  const char* expected;
};

const GoldenCase kCases[] = {
#include "golden_cases.inc"
};

std::string json_string(const std::string& text) {
  std::string out = "\"";
  for (char c : text) {
    if (c == '"' || c == '\\') out += '\\';
    if (c == '\n') {
      out += "\\n";
      continue;
    }
    out += c;
  }
  return out + "\"";
}

// LOWER_GOLDEN_PRINT=<file> writes the actual lowerings there as a JSON list,
// for regenerating the table after a deliberate change (review the diff).
TEST(LoweringGolden, MatchesTable) {
  const char* print_to = std::getenv("LOWER_GOLDEN_PRINT");
  std::string printed = "[";
  for (const GoldenCase& c : kCases) {
    SCOPED_TRACE(c.name);
    ParsedRdf doc = load_turtle(c.turtle);
    std::string actual = dump_lowering(lower_shapes(doc));
    if (print_to) {
      printed += (printed.size() > 1 ? ",\n" : "") + json_string(actual);
      continue;
    }
    EXPECT_EQ(actual, c.expected);
  }
  if (print_to) std::ofstream(print_to) << printed << "]\n";
}

}  // namespace
}  // namespace vezuzo::parse::lower
