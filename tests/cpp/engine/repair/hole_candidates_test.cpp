#include "engine/repair/hole_candidates.h"

#include <gtest/gtest.h>

#include "engine/repair/builders.h"

namespace vezuzo::repair {
namespace {

using testing::integer;
using testing::iri;

rdf::Graph small_graph() {
  rdf::Graph g;
  g.insert(iri("b"), iri("p"), iri("a"));
  g.insert(iri("a"), iri("p"), integer("7"));
  g.insert(iri("a"), iri("q"), rdf::Term::literal("seven"));
  g.insert(rdf::Term::blank("x"), iri("p"), iri("b"));
  return g;
}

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
  std::vector<Case> cases = {
      {"any node", {hole::AnyNode{}}, {"<urn:a>", "<urn:b>", "_:fresh?", "_:fresh?"}},
      {"conforms to a shape", {hole::ConformsTo{4}}, {"<urn:a>", "<urn:b>", "_:fresh?", "_:fresh?"}},
      {"conforms to shapes", {hole::ConformsToAll{{4, 5}}}, {"<urn:a>", "<urn:b>", "_:fresh?", "_:fresh?"}},
      {"fresh node", {hole::FreshNode{}}, {"_:fresh?"}},
      {"equals", {hole::Equals{iri("z")}}, {"<urn:z>"}},
      {"value type", {hole::MatchesValueType{integers}}, {seven}},
      {"literal kind", {hole::MatchesNodeKind{{false, false, true}}}, {seven, "\"seven\""}},
      {"one of, in its own order", {hole::OneOf{{iri("z"), iri("a")}}}, {"<urn:z>", "<urn:a>"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(texts(hole_candidates(c.constraint, g)), c.expected);
    EXPECT_TRUE(hole_candidates(c.constraint, g, 0).empty());
  }
  // The graph's own blank node comes before the fresh one and differs from it.
  auto any = hole_candidates({hole::AnyNode{}}, g);
  EXPECT_EQ(any[2], rdf::Term::blank("x"));
  EXPECT_NE(any[3], rdf::Term::blank("x"));
}

TEST(HoleCandidates, CutsToTheLimitAfterTheFreshNode) {
  rdf::Graph g;
  for (int i = 0; i < 70; ++i) g.insert(iri("s" + std::to_string(100 + i)), iri("p"), iri("o"));
  auto full = hole_candidates({hole::AnyNode{}}, g);
  ASSERT_EQ(full.size(), 64u);
  EXPECT_EQ(full.front(), iri("o"));
  EXPECT_EQ(full.back(), iri("s162"));

  rdf::Graph few;
  for (int i = 0; i < 5; ++i) few.insert(iri("s" + std::to_string(i)), iri("p"), iri("s" + std::to_string(i)));
  auto some = hole_candidates({hole::AnyNode{}}, few);
  ASSERT_EQ(some.size(), 6u);
  EXPECT_TRUE(some.back().is_blank());

  // Two calls draw different fresh nodes; an empty graph still offers one.
  rdf::Graph empty;
  auto a = hole_candidates({hole::FreshNode{}}, empty);
  auto b = hole_candidates({hole::ConformsTo{1}}, empty);
  ASSERT_EQ(a.size(), 1u);
  ASSERT_EQ(b.size(), 1u);
  EXPECT_NE(a[0], b[0]);
  EXPECT_TRUE(hole_candidates({hole::MatchesNodeKind{{true, true, true}}}, empty).empty());
  EXPECT_EQ(hole_candidates({hole::OneOf{{iri("a"), iri("b"), iri("c")}}}, empty, 2).size(), 2u);
}

}  // namespace
}  // namespace vezuzo::repair
