/*
 * Checks is_well_formed_term against a table of terms. Building a Term does not validate it, so
 * malformed IRIs, labels and tags can be constructed here and must be caught by the predicate.
 */
#include "rdf/well_formed_term.h"

#include <gtest/gtest.h>

namespace vezuzo::rdf {
namespace {

TEST(WellFormedTerm, AcceptsWhatTheWritersCanWriteAndReadBack) {
  struct Row {
    Term term;
    bool well_formed;
  };
  // Many rows come in pairs around one rule: a dot may stand inside a blank label ("1b.c") but not
  // end it ("b."), and a hyphen may follow but not lead. A typed literal is judged by its datatype
  // IRI too, and rdf:langString is refused when there is no language tag.
  const Row rows[] = {
      {Term::iri("http://x/a"), true},
      {Term::iri("urn:x:\xC3\xA9"), true},
      {Term::iri("http://x/a b"), false},
      {Term::iri("http://x/<a>"), false},
      {Term::iri("http://x/{a}|^`"), false},
      {Term::iri("relative"), false},
      {Term::blank("b1"), true},
      {Term::blank("1b.c"), true},
      {Term::blank("_x\xC3\xA9-y"), true},
      {Term::blank("b."), false},
      {Term::blank("-b"), false},
      {Term::blank("a b"), false},
      {Term::blank(""), false},
      {Term::literal("any \"text\"\n"), true},
      {Term::lang_literal("v", "en-US"), true},
      {Term::lang_literal("v", "abcdefghi"), true},  // LANGTAG, though no BCP 47 tag
      {Term::lang_literal("v", "not a tag"), false},
      {Term::lang_literal("v", "en_US"), false},
      {Term::lang_literal("v", "en-"), false},
      {Term::lang_literal("v", "1en"), false},
      {Term::typed_literal("1", "http://www.w3.org/2001/XMLSchema#integer"), true},
      {Term::typed_literal("1", "http://x/t y"), false},
      {Term::typed_literal("1", "t"), false},
      {Term::typed_literal("1", "http://www.w3.org/1999/02/22-rdf-syntax-ns#langString"), false},
      {Term(), false},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.term.to_ntriples());
    EXPECT_EQ(is_well_formed_term(row.term), row.well_formed);
  }
}

}  // namespace
}  // namespace vezuzo::rdf
