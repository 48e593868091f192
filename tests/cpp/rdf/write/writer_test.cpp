/*
 * Checks the N-Triples term parser and both graph writers. Exact text is compared where the output
 * form is fixed; otherwise the written text is read back through a GraphSink into a second graph.
 * That graph is compared by isomorphism, because blank nodes may carry other labels after reading.
 */
#include <gtest/gtest.h>

#include "rdf/isomorphism.h"
#include "rdf/read/ntriples_term.h"
#include "rdf/write/ntriples_writer.h"
#include "rdf/read/reader.h"
#include "rdf/write/turtle_writer.h"

namespace vezuzo::rdf {
namespace {

TEST(NTriplesTerm, ParsesOneTerm) {
  struct Case {
    const char* text;
    Term expected;
  } cases[] = {
      {"<http://ex.org/a>", Term::iri("http://ex.org/a")},
      {"  <http://ex.org/\\u00E9>\n", Term::iri("http://ex.org/\xc3\xa9")},
      {"_:b1", Term::blank("b1")},
      {"_:a.b", Term::blank("a.b")},
      {"\"x\\ty\\\"\"", Term::literal("x\ty\"")},
      {"\"chat\"@fr-BE", Term::lang_literal("chat", "fr-BE")},
      {"\"1\"^^<http://www.w3.org/2001/XMLSchema#integer>",
       Term::typed_literal("1", "http://www.w3.org/2001/XMLSchema#integer")},
      {"\"\\U0001F600\"", Term::literal("\xf0\x9f\x98\x80")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    auto t = parse_ntriples_term(c.text);
    ASSERT_TRUE(t.ok()) << t.error().message;
    EXPECT_EQ(*t, c.expected);
  }
}

// The whole input has to be one term, so a valid IRI followed by more text is an error too.
// Messages are matched by substring, which leaves room for added detail such as a position.
TEST(NTriplesTerm, RejectsBadOrExtraText) {
  struct Case {
    const char* text;
    const char* error;
  } cases[] = {
      {"", "empty term"},
      {"<urn:a> . <urn:b> <urn:c> <urn:d>", "unexpected text after the term"},
      {"<relative>", "relative IRI"},
      {"<http://a b>", "not allowed in an IRI"},
      {"\"\\ud800\"", "not a Unicode scalar value"},
      {"\"x\"@", "malformed language tag"},
      {"\"x\"@en-", "malformed language tag"},
      {"\"unterminated", "unterminated string"},
      {"_:", "empty blank-node label"},
      {"ex:a", "expected '<'"},
      {"\"x\"^^ex:t", "expected '<' after '^^'"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    auto t = parse_ntriples_term(c.text);
    ASSERT_FALSE(t.ok());
    EXPECT_NE(t.error().message.find(c.error), std::string::npos) << t.error().message;
  }
}

// Shared input for the Turtle and round-trip tests, with terms that are easy to damage: characters
// needing escapes, a non-ASCII IRI with a fragment, a percent-encoded letter that must not be
// decoded, an empty literal, and a blank node used as both subject and object.
Graph sample() {
  Graph g;
  Term s = Term::iri("http://ex.org/s");
  g.insert(s, Term::iri("http://ex.org/p"), Term::literal("line\nbreak \"q\" \\"));
  g.insert(s, Term::iri("http://ex.org/p"), Term::lang_literal("chat", "fr"));
  g.insert(s, Term::iri("http://ex.org/q"), Term::typed_literal("1", std::string(kXsdNs) + "integer"));
  g.insert(s, Term::iri("http://ex.org/q"), Term::iri("http://ex.org/caf\xc3\xa9#x"));
  // The two dots differ: "a.b" can be a prefixed local name, but in "x." the last dot would read
  // as the end of the statement, so that IRI has to be written in full.
  g.insert(Term::blank("n1"), Term::iri("http://ex.org/a.b"), Term::iri("http://ex.org/x."));
  g.insert(Term::blank("n2"), Term::iri("http://other.org/%41"), Term::blank("n1"));
  // Absolute IRIs keep their dot segments through both formats.
  g.insert(Term::blank("n2"), Term::iri("http://other.org/a/./b/../c"), Term::literal(""));
  return g;
}

TEST(Writers, NTriplesIsOneCanonicalLinePerTriple) {
  Graph g;
  g.insert(Term::iri("http://ex.org/s"), Term::iri("http://ex.org/p"), Term::literal("a\"b\\c\nd\re\tf"));
  g.insert(Term::blank("x"), Term::iri("http://ex.org/p"), Term::lang_literal("v", "en"));
  EXPECT_EQ(write_ntriples(g),
            "<http://ex.org/s> <http://ex.org/p> \"a\\\"b\\\\c\\nd\\re\tf\" .\n"
            "_:x <http://ex.org/p> \"v\"@en .\n");
}

TEST(Writers, TurtleUsesPrefixesOnlyForPlainLocalNames) {
  // The second prefix has a space in its name and could not be read back, so the writer has to
  // leave it out.
  std::string turtle = write_turtle(sample(), {{"ex", "http://ex.org/"}, {"bad prefix", "urn:x"}});
  EXPECT_NE(turtle.find("@prefix ex: <http://ex.org/> ."), std::string::npos);
  EXPECT_EQ(turtle.find("bad prefix"), std::string::npos);
  EXPECT_NE(turtle.find("ex:s ex:p"), std::string::npos) << turtle;
  EXPECT_NE(turtle.find("ex:a.b"), std::string::npos) << turtle;
  EXPECT_NE(turtle.find("<http://ex.org/x.>"), std::string::npos) << turtle;
  EXPECT_NE(turtle.find("\"1\"^^<http://www.w3.org/2001/XMLSchema#integer>"), std::string::npos);
}

TEST(Writers, TurtleSpellsAnyBlankLabel) {
  Graph g;
  // Neither label is legal after "_:", so the writer has to spell these nodes in another way while
  // keeping the two distinct.
  g.insert(Term::blank("odd label!"), Term::iri("http://ex.org/p"), Term::blank("-x"));
  Graph back;
  GraphSink sink(back);
  std::string text = write_turtle(g, {});
  base::Status st = read_document(ReadSyntax::Turtle, text, {}, sink);
  ASSERT_TRUE(st.ok()) << st.error().message << "\n" << text;
  EXPECT_TRUE(isomorphic(g, back));
}

TEST(Writers, BothFormsReadBackIsomorphic) {
  Graph g = sample();
  // Form 0 is N-Triples and 1 is Turtle; the writer and the reader syntax must be picked by the
  // same test, or the text would be parsed under the wrong grammar.
  for (int form = 0; form < 2; ++form) {
    SCOPED_TRACE(form == 0 ? "N-Triples" : "Turtle");
    std::string text = form == 0 ? write_ntriples(g) : write_turtle(g, {{"ex", "http://ex.org/"}});
    Graph back;
    GraphSink sink(back);
    base::Status st =
        read_document(form == 0 ? ReadSyntax::NTriples : ReadSyntax::Turtle, text, {}, sink);
    ASSERT_TRUE(st.ok()) << st.error().message << "\n" << text;
    // The text is printed on failure, since isomorphism gives just a yes or no and does not say
    // which triple was lost.
    EXPECT_TRUE(isomorphic(g, back)) << text;
  }
}

}  // namespace
}  // namespace vezuzo::rdf
