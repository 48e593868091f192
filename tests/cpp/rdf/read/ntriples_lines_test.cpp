// The line reader of N-Triples deltas: blank labels kept as written, each
// triple once in document order, and errors naming line and byte column.

#include <gtest/gtest.h>

#include "rdf/read/ntriples_lines.h"

namespace vezuzo::rdf {
namespace {

// Three triples are written but two are kept, as the last repeats the first. The input also covers
// a comment line, a CRLF line end, an empty line, and "_:b1." where the dot ends the triple and is
// not part of the label.
TEST(NTriplesLines, KeepsLabelsAndOrderAndDropsRepeats) {
  auto read = read_ntriples_lines(
      "# a comment\n"
      "_:b1 <http://ex.org/p> \"x\" .\r\n"
      "\n"
      "<http://ex.org/s> <http://ex.org/p> _:b1. # trailing\n"
      "_:b1 <http://ex.org/p> \"x\" .\n");
  ASSERT_TRUE(read.ok()) << read.error().message;
  const std::vector<Triple>& triples = read.value();
  ASSERT_EQ(triples.size(), 2u);
  EXPECT_EQ(triples[0].subject, Term::blank("b1"));
  EXPECT_EQ(triples[1].object, Term::blank("b1"));
}

// Messages are compared whole. A missing dot is reported just past the object: three IRIs of 17
// bytes and two spaces make 53, hence column 54. An unterminated literal is reported at its
// opening quote, column 37.
TEST(NTriplesLines, ErrorsNameLineAndColumn) {
  struct Case {
    const char* text;
    const char* error;
  } cases[] = {
      {"<http://ex.org/s> <http://ex.org/p> <http://ex.org/o>\n", "line 1, column 54: expected '.' after the object"},
      {"\n\"lit\" <http://ex.org/p> <http://ex.org/o> .\n", "line 2, column 1: subject must be an IRI or a blank node"},
      {"<http://ex.org/s> _:p <http://ex.org/o> .\n", "line 1, column 19: predicate must be an IRI"},
      {"<http://ex.org/s> <http://ex.org/p> \"open\n", "line 1, column 37: unterminated literal"},
      {"<http://ex.org/s> <http://ex.org/p> <http://ex.org/o> . x\n",
       "line 1, column 57: unexpected text after the triple"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    auto read = read_ntriples_lines(c.text);
    ASSERT_FALSE(read.ok());
    EXPECT_EQ(read.error().message, c.error);
  }
}

}  // namespace
}  // namespace vezuzo::rdf
