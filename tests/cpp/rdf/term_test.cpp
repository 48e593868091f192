/*
 * Pins down the value semantics of Term: its N-Triples text, equality, hash and order, the sharing
 * of nodes between copies, and the labels given to fresh blank nodes. Equality, hash and order
 * have to agree, because terms serve as keys in hash sets and Graph drops duplicate triples by
 * them. Fresh labels come from a process-wide counter unless a BlankLabelScope is active, in which
 * case they come from that scope's BlankLabels.
 */
#include "rdf/term.h"
#include "rdf/graph.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include <unordered_set>

namespace vezuzo::rdf {
namespace {

TEST(Term, NTriplesForms) {
  struct Case {
    Term term;
    const char* expected;
  } cases[] = {
      {Term::iri("http://ex.org/a"), "<http://ex.org/a>"},
      {Term::iri("http://ex.org/a b"), "<http://ex.org/a\\u0020b>"},
      {Term::blank("x1"), "_:x1"},
      {Term::literal("plain"), "\"plain\""},
      {Term::literal("q\"b\\n\nr\r\tt"), "\"q\\\"b\\\\n\\nr\\r\tt\""},
      {Term::lang_literal("chat", "fr"), "\"chat\"@fr"},
      {Term::typed_literal("1", "http://www.w3.org/2001/XMLSchema#integer"),
       "\"1\"^^<http://www.w3.org/2001/XMLSchema#integer>"},
      {Term::typed_literal("é", kXsdString), "\"é\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.expected);
    EXPECT_EQ(c.term.to_ntriples(), c.expected);
  }
}

TEST(Term, EqualityAndHashFollowContent) {
  Term a = Term::typed_literal("1", "http://www.w3.org/2001/XMLSchema#integer");
  Term b = Term::typed_literal("1", Term::iri("http://www.w3.org/2001/XMLSchema#integer"));
  EXPECT_EQ(a, b);
  EXPECT_EQ(a.hash(), b.hash());
  EXPECT_NE(Term::literal("1"), a);
  EXPECT_NE(Term::iri("x"), Term::blank("x"));
  EXPECT_NE(Term::lang_literal("a", "en"), Term::lang_literal("a", "de"));
  EXPECT_EQ(Term::literal("x"), Term::typed_literal("x", kXsdString));
  // a and b were built through different overloads but are one key, so three insertions leave two
  // elements.
  std::unordered_set<Term> set{a, b, Term::literal("1")};
  EXPECT_EQ(set.size(), 2u);
}

TEST(Term, LanguageTagsCompareWithoutCaseButKeepTheirSpelling) {
  Term lower = Term::lang_literal("a", "en-gb");
  Term mixed = Term::lang_literal("a", "EN-gb");
  EXPECT_EQ(lower, mixed);
  EXPECT_EQ(lower.hash(), mixed.hash());
  EXPECT_EQ(lower <=> mixed, std::strong_ordering::equal);
  EXPECT_EQ(mixed.language(), "EN-gb");
  EXPECT_EQ(mixed.to_ntriples(), "\"a\"@EN-gb");
  EXPECT_NE(Term::lang_literal("A", "en"), Term::lang_literal("a", "en"));
  // The order stays consistent with equality: case-blind on the tag only.
  EXPECT_LT(Term::lang_literal("a", "DE"), Term::lang_literal("a", "en"));
  // A bytewise comparison would fail here, since 'E' (0x45) sorts before 'd' (0x64); the tags must
  // be compared with case folded.
  EXPECT_LT(Term::lang_literal("a", "de"), Term::lang_literal("a", "EN"));
  std::unordered_set<Term> set{lower, mixed, Term::lang_literal("a", "en-GB")};
  EXPECT_EQ(set.size(), 1u);
  Graph g;
  EXPECT_TRUE(g.insert(Term::iri("s"), Term::iri("p"), mixed));
  // The second insert is a duplicate and returns false; the triple already stored stays, so the
  // first spelling, "EN-gb", is the one read back.
  EXPECT_FALSE(g.insert(Term::iri("s"), Term::iri("p"), lower));
  EXPECT_EQ(g.size(), 1u);
  EXPECT_EQ(g.triples()[0].object.language(), "EN-gb");
}

TEST(Term, OrderPutsKindsFirst) {
  // The values run against the kinds ("z" before "a"), so comparing text ahead of kind would fail.
  // A null term sorts first.
  EXPECT_LT(Term(), Term::iri("z"));
  EXPECT_LT(Term::iri("z"), Term::blank("a"));
  EXPECT_LT(Term::blank("z"), Term::literal("a"));
  EXPECT_LT(Term::literal("a"), Term::literal("b"));
}

TEST(Term, CopiesShareAndOutliveOriginal) {
  Term copy;
  {
    Term lit = Term::lang_literal("hello", "en-GB");
    copy = lit;
    Term moved = std::move(lit);
    // Moving hands over the node and leaves the source null, while the earlier copy still shares
    // that node with the new owner.
    EXPECT_TRUE(lit.is_null());
    EXPECT_EQ(moved.node_identity(), copy.node_identity());
  }
  EXPECT_EQ(copy.value(), "hello");
  EXPECT_EQ(copy.language(), "en-GB");
  EXPECT_EQ(copy.datatype_iri(), kRdfLangString);
  EXPECT_EQ(copy.datatype(), Term::iri(kRdfLangString));
}

TEST(Term, FreshBlankLabelsAreDistinct) {
  Term a = Term::fresh_blank(), b = Term::fresh_blank();
  EXPECT_TRUE(a.is_blank());
  EXPECT_NE(a, b);
}

// A scope's labels start afresh whatever was drawn before, sort as text in
// the order drawn (past every power of ten) and never meet the process
// counter's; the outer scope comes back when an inner one ends.
TEST(Term, ScopedBlankLabelsStartAfreshAndSortInDrawingOrder) {
  // Advances the process counter first, so labels that leaked from it into the scopes below would
  // not start at 1.
  for (int i = 0; i < 12; ++i) Term::fresh_blank();
  std::vector<std::string> first, second;
  for (std::vector<std::string>* drawn : {&first, &second}) {
    BlankLabels labels;
    // Declared after its labels, so the scope ends before they are destroyed; the same order is
    // kept in the blocks below.
    BlankLabelScope scope(labels);
    for (int i = 0; i < 12; ++i) drawn->emplace_back(Term::fresh_blank().value());
    EXPECT_EQ(labels.drawn(), 12u);
  }
  EXPECT_EQ(first, second);
  EXPECT_EQ(first.front(), "vzb00000001");
  EXPECT_TRUE(std::is_sorted(first.begin(), first.end()));

  // The first label drawn is start + 1. From 99999998 the draws are 99999999, 100000000 and
  // 100000001, where the number outgrows its eight padded digits and plain text order would put
  // the second before the first. From the other start the third draw is 18446744073709551615, the
  // largest 64-bit value, reached without wrapping.
  for (std::uint64_t start : {99999998ull, 18446744073709551613ull - 1}) {
    SCOPED_TRACE(start);
    BlankLabels labels(start);
    BlankLabelScope scope(labels);
    std::string a(Term::fresh_blank().value()), b(Term::fresh_blank().value()), c(Term::fresh_blank().value());
    EXPECT_LT(a, b);
    EXPECT_LT(b, c);
  }
  BlankLabels outer(41);
  BlankLabelScope outer_scope(outer);
  {
    BlankLabels inner;
    BlankLabelScope inner_scope(inner);
    EXPECT_EQ(Term::fresh_blank().value(), "vzb00000001");
  }
  // The outer count resumes at 41 + 1: the label drawn in the inner scope did not advance it.
  EXPECT_EQ(Term::fresh_blank().value(), "vzb00000042");
  EXPECT_EQ(outer.drawn(), 42u);
}

}  // namespace
}  // namespace vezuzo::rdf
