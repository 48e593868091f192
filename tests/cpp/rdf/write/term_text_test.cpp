// The two literal escape forms: Minimal, which the engine's keys and
// orderings are built on, and Full, which users are shown. They differ only
// in control characters and U+FFFE/U+FFFF; IRIs and tags are written alike.

#include <gtest/gtest.h>

#include "rdf/read/ntriples_term.h"
#include "rdf/write/ntriples_writer.h"

namespace vezuzo::rdf {
namespace {

TEST(TermText, EscapeFormsDifferOnlyInControlCharacters) {
  struct Case {
    Term term;
    const char* minimal;
    const char* full;
  } cases[] = {
      {Term::literal("a\"b\\c\nd\re"), R"("a\"b\\c\nd\re")", R"("a\"b\\c\nd\re")"},
      {Term::literal("a\tb\bc\fd"), "\"a\tb\bc\fd\"", R"("a\tb\bc\fd")"},
      {Term::literal(std::string("\x01\x7F", 2)), "\"\x01\x7F\"", R"("\u0001\u007F")"},
      {Term::literal("\xEF\xBF\xBF\xC3\xA9"), "\"\xEF\xBF\xBF\xC3\xA9\"", "\"\\uFFFF\xC3\xA9\""},
      {Term::lang_literal("x\ty", "en"), "\"x\ty\"@en", R"("x\ty"@en)"},
      {Term::typed_literal("1", "http://ex.org/t y"), R"("1"^^<http://ex.org/t\u0020y>)",
       R"("1"^^<http://ex.org/t\u0020y>)"},
      {Term::iri("http://ex.org/a<b>"), R"(<http://ex.org/a\u003Cb\u003E>)", R"(<http://ex.org/a\u003Cb\u003E>)"},
      {Term::blank("b1"), "_:b1", "_:b1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.full);
    EXPECT_EQ(c.term.to_ntriples(), c.minimal);
    EXPECT_EQ(term_ntriples(c.term, LiteralEscapes::Minimal), c.minimal);
    EXPECT_EQ(term_ntriples(c.term, LiteralEscapes::Full), c.full);
    if (!c.term.is_literal() || c.term.datatype_iri() != kXsdString) continue;
    // Both forms read back as the same term.
    for (const std::string& text : {std::string(c.full), std::string(c.minimal)}) {
      auto back = parse_ntriples_term(text);
      ASSERT_TRUE(back.ok()) << back.error().message;
      EXPECT_EQ(back.value(), c.term);
    }
  }
}

TEST(TermText, TextsOfTriplesAndTerms) {
  const Triple t{Term::iri("http://ex.org/s"), Term::iri("http://ex.org/p"), Term::literal("a\tb")};
  EXPECT_EQ(triple_text(t, LiteralEscapes::Full), R"(<http://ex.org/s> <http://ex.org/p> "a\tb")");
  std::vector<Triple> triples{t};
  EXPECT_EQ(write_ntriples(triples, LiteralEscapes::Full),
            "<http://ex.org/s> <http://ex.org/p> \"a\\tb\" .\n");
  // A literal's text is its lexical form alone.
  EXPECT_EQ(term_text(Term::literal("a\tb"), LiteralEscapes::Full), "a\tb");
  EXPECT_EQ(term_text(Term::blank("x"), LiteralEscapes::Full), "_:x");
}

}  // namespace
}  // namespace vezuzo::rdf
