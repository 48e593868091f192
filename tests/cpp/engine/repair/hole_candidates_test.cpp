/*
 * Checks which terms are offered for a hole, in what order and how many. Each test builds a small
 * graph, asks for candidates under a constraint and compares the list. Literals come first, then
 * IRIs, then the graph's blank nodes, with a fresh blank node last where the constraint admits
 * one. The limit applies to the finished order, so a large graph can push the fresh node out.
 */
#include "engine/repair/hole_candidates.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "engine/repair/builders.h"

namespace vezuzo::repair {
namespace {

using testing::integer;
using testing::iri;

// Only subjects and objects are offered: p and q occur here just as predicates and appear in no
// expected list.
rdf::Graph small_graph() {
  rdf::Graph g;
  g.insert(iri("b"), iri("p"), iri("a"));
  g.insert(iri("a"), iri("p"), integer("7"));
  g.insert(iri("a"), iri("q"), rdf::Term::literal("seven"));
  g.insert(rdf::Term::blank("x"), iri("p"), iri("b"));
  return g;
}

// Blank nodes all print alike because a fresh label differs from call to call; tests that care
// which node it is compare the terms.
std::vector<std::string> texts(const std::vector<rdf::Term>& terms) {
  std::vector<std::string> out;
  for (const rdf::Term& t : terms) out.push_back(t.is_blank() ? "_:fresh?" : t.to_ntriples());
  return out;
}

TEST(HoleCandidates, OffersGraphNodesFirstByKind) {
  const rdf::Graph g = small_graph();
  const std::string seven = integer("7").to_ntriples();
  struct Case {
    std::string name;
    HoleConstraint constraint;
    std::vector<std::string> expected;  // blank nodes show as _:fresh?
  };
  algebra::ValueType integers(algebra::ValueType::Datatype{
      rdf::Term::iri("http://www.w3.org/2001/XMLSchema#integer")});
  // The shape constraints expect the same list as any node: no arena is passed, so candidates are
  // not checked against the shape. The value type and node kind cases do filter, and they offer no
  // fresh node.
  std::vector<Case> cases = {
      {"any node", {hole::AnyNode{}}, {seven, "\"seven\"", "<urn:a>", "<urn:b>", "_:fresh?", "_:fresh?"}},
      {"conforms to a shape", {hole::ConformsTo{4}},
       {seven, "\"seven\"", "<urn:a>", "<urn:b>", "_:fresh?", "_:fresh?"}},
      {"conforms to shapes", {hole::ConformsToAll{{4, 5}}},
       {seven, "\"seven\"", "<urn:a>", "<urn:b>", "_:fresh?", "_:fresh?"}},
      {"fresh node", {hole::FreshNode{}}, {"_:fresh?"}},
      {"equals", {hole::Equals{iri("z")}}, {"<urn:z>"}},
      {"value type", {hole::MatchesValueType{integers}}, {seven}},
      {"literal kind", {hole::MatchesNodeKind{{false, false, true}}}, {seven, "\"seven\""}},
      {"one of, in its own order", {hole::OneOf{{iri("z"), iri("a")}}}, {"<urn:z>", "<urn:a>"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(texts(hole_candidates(c.constraint, g)), c.expected);
    // A limit of zero empties every list, even those that name their terms outright.
    EXPECT_TRUE(hole_candidates(c.constraint, g, 0).empty());
  }
  // The graph's own blank node comes before the fresh one and differs from it.
  auto any = hole_candidates({hole::AnyNode{}}, g);
  EXPECT_EQ(any[4], rdf::Term::blank("x"));
  EXPECT_NE(any[5], rdf::Term::blank("x"));
}

TEST(HoleCandidates, CutsToTheLimitAfterTheFreshNode) {
  rdf::Graph g;
  // Starting at 100 keeps all names three digits long, so text order matches number order.
  for (int i = 0; i < 70; ++i) g.insert(iri("s" + std::to_string(100 + i)), iri("p"), iri("o"));
  auto full = hole_candidates({hole::AnyNode{}}, g);
  ASSERT_EQ(full.size(), 64u);
  EXPECT_EQ(full.front(), iri("o"));
  // There are 71 nodes for 64 places: o takes the first and s100 to s162 the other 63. The fresh
  // node no longer fits.
  EXPECT_EQ(full.back(), iri("s162"));

  rdf::Graph few;
  for (int i = 0; i < 5; ++i) few.insert(iri("s" + std::to_string(i)), iri("p"), iri("s" + std::to_string(i)));
  auto some = hole_candidates({hole::AnyNode{}}, few);
  // Five distinct nodes, each its own object, plus the fresh one.
  ASSERT_EQ(some.size(), 6u);
  EXPECT_TRUE(some.back().is_blank());

  // Two calls draw different fresh nodes; an empty graph still offers one.
  rdf::Graph empty;
  auto a = hole_candidates({hole::FreshNode{}}, empty);
  auto b = hole_candidates({hole::ConformsTo{1}}, empty);
  ASSERT_EQ(a.size(), 1u);
  ASSERT_EQ(b.size(), 1u);
  EXPECT_NE(a[0], b[0]);
  // With every kind allowed, an empty graph still yields nothing: a kind constraint brings no
  // fresh node.
  EXPECT_TRUE(hole_candidates({hole::MatchesNodeKind{{true, true, true}}}, empty).empty());
  EXPECT_EQ(hole_candidates({hole::OneOf{{iri("a"), iri("b"), iri("c")}}}, empty, 2).size(), 2u);
}

// Past the limit, literals and other nodes each keep up to half of it and
// what one kind leaves goes to the other: names are offered however many
// nodes the graph has, and the other way round.
TEST(HoleCandidates, LiteralsAndNodesShareTheLimit) {
  struct Case {
    int nodes, literals;
    std::size_t limit, kept_nodes, kept_literals;
  };
  // With 3 literals, 29 of their 32 places pass to the nodes, giving 61. With 2 nodes, 30 places
  // pass the other way, giving 62 literals. An odd limit gives the extra place to the nodes: 5
  // splits into 3 and 2, and 1 leaves no literal.
  for (const Case& c : {Case{70, 70, 64, 32, 32}, Case{70, 3, 64, 61, 3}, Case{2, 70, 64, 2, 62},
                        Case{70, 70, 5, 3, 2}, Case{70, 70, 1, 1, 0}}) {
    SCOPED_TRACE(std::to_string(c.nodes) + " nodes, " + std::to_string(c.literals) + " literals, limit " +
                 std::to_string(c.limit));
    rdf::Graph g;
    // Every edge points at s100, which is already a subject, so exactly c.nodes distinct nodes
    // result. The literals below hang on s100 for the same reason.
    for (int i = 0; i < c.nodes; ++i) g.insert(iri("s" + std::to_string(100 + i)), iri("p"), iri("s100"));
    for (int i = 0; i < c.literals; ++i)
      g.insert(iri("s100"), iri("name"), rdf::Term::literal("n" + std::to_string(100 + i)));
    auto got = hole_candidates({hole::AnyNode{}}, g, c.limit);
    // Each case has more candidates than places, so the list must be exactly full.
    ASSERT_EQ(got.size(), c.limit);
    const auto literals = static_cast<std::size_t>(
        std::count_if(got.begin(), got.end(), [](const rdf::Term& t) { return t.is_literal(); }));
    EXPECT_EQ(literals, c.kept_literals);
    EXPECT_EQ(got.size() - literals, c.kept_nodes);
    // The first of each kind by text, in text order.
    std::vector<std::string> shown = texts(got);
    // One check covers both kinds, since a literal's opening quote sorts before the angle bracket
    // of an IRI.
    EXPECT_TRUE(std::is_sorted(shown.begin(), shown.end()));
    if (c.kept_literals > 0) {
      EXPECT_EQ(got.front(), rdf::Term::literal("n100"));
    }
    if (c.kept_nodes > 0) {
      // The nodes start right after the literals, so the count of literals is the index of the
      // first node.
      EXPECT_EQ(got[literals], iri("s100"));
    }
  }
}

}  // namespace
}  // namespace vezuzo::repair
