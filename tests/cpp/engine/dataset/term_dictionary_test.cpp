#include "engine/dataset/term_dictionary.h"

#include <gtest/gtest.h>

#include "engine/dataset/dataset_fixtures.h"

namespace vezuzo::dataset {
namespace {

using testing::term;

TEST(TermDictionary, InternsOnceAndLooksUpByIdentifier) {
  TermDictionary d;
  EXPECT_EQ(*d.intern_term(term("a")), 0u);
  EXPECT_EQ(*d.intern_term(term("b")), 1u);
  EXPECT_EQ(*d.intern_term(term("a")), 0u);
  EXPECT_EQ(d.overlay_size(), 2u);
  EXPECT_EQ(d.lookup_term(1), term("b"));
  EXPECT_FALSE(d.lookup_term(2).has_value());
  EXPECT_FALSE(d.lookup_blank_node(0).has_value());
  EXPECT_FALSE(d.find_term_id(term("c")).has_value());
  EXPECT_EQ(d.overlay_size(), 2u);
  // Tags differing in case are one term; the first spelling stays.
  TermId en = *d.intern_term(rdf::Term::lang_literal("x", "EN"));
  EXPECT_EQ(*d.intern_term(rdf::Term::lang_literal("x", "en")), en);
  EXPECT_EQ(d.lookup_term(en)->language(), "EN");
}

TEST(TermDictionary, OverlayContinuesAfterTheBase) {
  TermDictionary shapes;
  for (const char* t : {"a", "b", "_:b0"}) (void)shapes.intern_term(term(t));
  auto base = std::make_shared<const BaseDictionary>(std::move(shapes).take_as_base());
  TermDictionary d(base);
  EXPECT_EQ(*d.intern_term(term("b")), 1u);
  EXPECT_EQ(d.overlay_size(), 0u);
  EXPECT_EQ(*d.intern_term(term("c")), 3u);
  EXPECT_EQ(d.lookup_term(3), term("c"));
  EXPECT_FALSE(d.lookup_term(4).has_value());
  EXPECT_EQ(d.lookup_blank_node(2), term("_:b0"));
}

TEST(TermDictionary, CollidingDataBlankNodesGetOneFreshNodeEach) {
  TermDictionary shapes;
  (void)shapes.intern_term(term("_:b0"));
  auto base = std::make_shared<const BaseDictionary>(std::move(shapes).take_as_base());
  TermDictionary d(base);
  rdf::Graph data = testing::graph_of({{"_:b0", "p", "a"}, {"_:b0", "q", "_:b1"}});
  auto triples = d.intern_graph_triples_with_identity(data);
  ASSERT_TRUE(triples.ok());
  const IdTriple first = (*triples)[0], second = (*triples)[1];
  EXPECT_EQ(first.subject, second.subject);
  EXPECT_NE(first.subject, 0u);  // not the shapes graph's _:b0
  EXPECT_TRUE(d.lookup_term(first.subject)->is_blank());
  EXPECT_EQ(d.lookup_term(second.object), term("_:b1"));  // no collision, label kept
  ASSERT_EQ(d.fresh_blank_nodes().size(), 1u);
  EXPECT_EQ(d.fresh_blank_nodes().at(term("_:b0")), *d.lookup_term(first.subject));
}

TEST(TermDictionary, SameGraphGivesSameIdentifiers) {
  rdf::Graph g = testing::graph_of({{"a", "p", "b"}, {"b", "p", "'x"}, {"_:n", "q", "a"}});
  TermDictionary one, two;
  EXPECT_EQ(*one.intern_graph_triples(g), *two.intern_graph_triples(g));
}

TEST(TermDictionary, CapacityErrorLeavesTheDictionaryUnchanged) {
  TermDictionary d;
  d.set_capacity_for_testing(2);
  (void)d.intern_term(term("a"));
  (void)d.intern_term(term("b"));
  auto full = d.intern_term(term("c"));
  ASSERT_FALSE(full.ok());
  EXPECT_EQ(full.error().message, "RDF term dictionary exceeded u32 ID capacity");
  EXPECT_EQ(d.overlay_size(), 2u);
  EXPECT_FALSE(d.find_term_id(term("c")).has_value());
  EXPECT_EQ(*d.intern_term(term("a")), 0u);  // known terms still intern
  // A freeze that meets the limit ends with the error instead of wrapping.
  auto triples = d.intern_graph_triples(testing::graph_of({{"a", "p", "b"}}));
  EXPECT_FALSE(triples.ok());
}

}  // namespace
}  // namespace vezuzo::dataset
