/*
 * Exercises the triple store Graph and the isomorphic comparison of two graphs. The fixture fills
 * a graph with five triples, and its tests read the results back through texts, which turns a
 * range into short strings so that content and order are compared together. The remaining Graph
 * tests build larger graphs in loops whose remainders make the expected counts computable. They
 * aim at what must survive batching, erasing, re-inserting, copying and moving: one copy per
 * triple, insertion order, and lookups that agree with the full list.
 */
#include "rdf/graph.h"

#include <gtest/gtest.h>

#include "rdf/isomorphism.h"

namespace vezuzo::rdf {
namespace {

// The namespace is 14 characters long, and texts relies on that number when it cuts it off again.
Term iri(const char* local) { return Term::iri(std::string("http://ex.org/") + local); }

// Subjects, predicates and non-literal objects must come from iri(), because the first 14
// characters are dropped without a look at them. Literals keep their full value and get quotes, so
// "x" and the IRI ending in x stay distinguishable.
std::vector<std::string> texts(const TripleRange& range) {
  std::vector<std::string> out;
  for (const Triple& t : range) {
    std::string line(t.subject.value().substr(14));
    line += ' ';
    line += t.predicate.value().substr(14);
    line += ' ';
    if (t.object.is_literal()) {
      line += '"';
      line += t.object.value();
      line += '"';
    } else {
      line += t.object.value().substr(14);
    }
    out.push_back(std::move(line));
  }
  return out;
}

class GraphTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The first entry spells out std::tuple and thereby fixes the element type, which lets the
    // others be plain braces. Many expectations below depend on this exact order.
    for (auto [s, p, o] : {std::tuple{"a", "p", "x"}, {"b", "p", "x"}, {"a", "q", "y"},
                           {"a", "p", "z"}, {"c", "q", "x"}}) {
      g.insert(iri(s), iri(p), iri(o));
    }
  }
  Graph g;
};

TEST_F(GraphTest, DuplicatesCollapseAndOrderIsInsertionOrder) {
  // The return value of insert tells whether the triple was new.
  EXPECT_FALSE(g.insert(iri("b"), iri("p"), iri("x")));
  Graph batched;
  EXPECT_EQ(batched.insert_all(g.triples()), 5u);
  // Of these three triples one is already stored and the other two are equal, so the count of new
  // ones is 1.
  EXPECT_EQ(batched.insert_all({Triple{iri("a"), iri("p"), iri("x")}, Triple{iri("n"), iri("p"), iri("x")},
                                Triple{iri("n"), iri("p"), iri("x")}}),
            1u);
  EXPECT_EQ(texts(batched.all()),
            (std::vector<std::string>{"a p x", "b p x", "a q y", "a p z", "c q x", "n p x"}));
  EXPECT_EQ(g.size(), 5u);
  EXPECT_EQ(texts(g.all()),
            (std::vector<std::string>{"a p x", "b p x", "a q y", "a p z", "c q x"}));
}

TEST_F(GraphTest, LookupsByEveryPattern) {
  // A default-constructed Term stands for "any" in its position. Whichever positions are given,
  // the results must come in insertion order. The row with x as subject finds nothing, because x
  // occurs only as an object.
  struct Case {
    Term s, p, o;
    std::vector<std::string> expected;
  } cases[] = {
      {iri("a"), iri("p"), Term(), {"a p x", "a p z"}},
      {Term(), iri("p"), iri("x"), {"a p x", "b p x"}},
      {iri("a"), Term(), Term(), {"a p x", "a q y", "a p z"}},
      {Term(), iri("q"), Term(), {"a q y", "c q x"}},
      {Term(), Term(), iri("x"), {"a p x", "b p x", "c q x"}},
      {iri("a"), Term(), iri("x"), {"a p x"}},
      {iri("a"), iri("p"), iri("z"), {"a p z"}},
      {iri("a"), iri("p"), iri("nope"), {}},
      {iri("x"), Term(), Term(), {}},
      {Term(), Term(), Term(), {"a p x", "b p x", "a q y", "a p z", "c q x"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.s.to_ntriples() + c.p.to_ntriples() + c.o.to_ntriples());
    EXPECT_EQ(texts(g.match(c.s, c.p, c.o)), c.expected);
  }
  EXPECT_EQ(g.objects(iri("a"), iri("p")), (std::vector<Term>{iri("x"), iri("z")}));
  EXPECT_EQ(g.subjects(iri("p"), iri("x")), (std::vector<Term>{iri("a"), iri("b")}));
  EXPECT_EQ(g.object(iri("c"), iri("q")), iri("x"));
  // With no matching triple, object() answers with a null term instead of failing.
  EXPECT_TRUE(g.object(iri("c"), iri("p")).is_null());
}

TEST_F(GraphTest, EraseKeepsSurvivorOrderAndLookups) {
  EXPECT_TRUE(g.erase({iri("a"), iri("p"), iri("x")}));
  // Erasing a triple that is no longer there reports false and leaves the size alone.
  EXPECT_FALSE(g.erase({iri("a"), iri("p"), iri("x")}));
  EXPECT_FALSE(g.contains({iri("a"), iri("p"), iri("x")}));
  EXPECT_EQ(g.size(), 4u);
  EXPECT_EQ(texts(g.all()), (std::vector<std::string>{"b p x", "a q y", "a p z", "c q x"}));
  // The narrower lookups must forget the erased triple too, not just the full list.
  EXPECT_EQ(texts(g.with_subject_predicate(iri("a"), iri("p"))), (std::vector<std::string>{"a p z"}));
  // Re-inserting puts the triple at the end.
  EXPECT_TRUE(g.insert(iri("a"), iri("p"), iri("x")));
  EXPECT_EQ(texts(g.with_object(iri("x"))), (std::vector<std::string>{"b p x", "c q x", "a p x"}));
}

TEST(Graph, ManyErasuresCompactWithoutLosingTriples) {
  Graph g;
  for (int i = 0; i < 5000; ++i) g.insert(iri("s"), iri("p"), Term::literal(std::to_string(i)));
  // Removes the 2500 even numbers. The next loop removes the odd ones from 1 to 3999, another
  // 2000, which leaves the 500 odd numbers from 4001 to 4999.
  for (int i = 0; i < 5000; i += 2) g.erase({iri("s"), iri("p"), Term::literal(std::to_string(i))});
  for (int i = 0; i < 4000; i += 2) {
    EXPECT_TRUE(g.erase({iri("s"), iri("p"), Term::literal(std::to_string(i + 1))}));
  }
  EXPECT_EQ(g.size(), 500u);
  std::vector<std::string> objects;
  for (const Term& o : g.objects(iri("s"), iri("p"))) objects.emplace_back(o.value());
  ASSERT_EQ(objects.size(), 500u);
  // First and last together with the count show that the survivors kept their order through the
  // erasures.
  EXPECT_EQ(objects.front(), "4001");
  EXPECT_EQ(objects.back(), "4999");
}

// Batches span several internal blocks, repeat terms and triples within and
// across them, and use fresh nodes for equal terms: the result must match
// one-by-one inserts.
TEST(Graph, BatchedInsertsMatchSingleInserts) {
  std::vector<Triple> batch;
  // The remainders let subjects, predicates and objects recur at different intervals. Plain and
  // typed literals can share the same text, and the graph must still keep them apart.
  for (int i = 0; i < 700; ++i) {
    Term s = iri(("s" + std::to_string(i % 37)).c_str());
    Term o = i % 3 == 0 ? Term::literal(std::to_string(i % 101))
                        : Term::typed_literal(std::to_string(i % 53), iri("t"));
    batch.push_back(Triple{s, iri(("p" + std::to_string(i % 5)).c_str()), o});
  }
  Graph one_by_one;
  std::size_t new_ones = 0;
  // Counting the successful single inserts gives the number that the batch must report.
  for (const Triple& t : batch) new_ones += one_by_one.insert(t) ? 1 : 0;
  Graph batched;
  EXPECT_EQ(batched.insert_all(batch), new_ones);
  EXPECT_EQ(batched.size(), one_by_one.size());
  EXPECT_EQ(batched.term_count(), one_by_one.term_count());
  // Compares the full lists, so the batch must also keep the order of single inserts.
  EXPECT_EQ(batched.triples(), one_by_one.triples());
  // The plain literal "7" arises for i = 108 and i = 411, both divisible by 3 and leaving 7 when
  // divided by 101. A typed literal with the text 7 is another term and must not show up.
  EXPECT_EQ(batched.with_object(Term::literal("7")).to_vector(),
            one_by_one.with_object(Term::literal("7")).to_vector());
  EXPECT_EQ(batched.insert_all(batch), 0u);
}

// Each insert brings fresh nodes for terms the graph already holds, and the
// nodes die right after, so their addresses come back for other terms.
TEST(Graph, FreshNodesOfKnownTermsAndReusedAddressesKeepTheirIds) {
  Graph g;
  for (int i = 0; i < 3000; ++i) {
    std::string subject = (i % 2 ? "x" : "y") + std::to_string(i % 7);
    // The terms are temporaries that end with this statement, so the graph must recognise them by
    // value and not by address.
    g.insert(iri(subject.c_str()), iri("p"), Term::literal(std::to_string(i % 11)));
  }
  // Seven numbers with two letters make 14 subjects, plus one predicate and 11 literals: 26 terms.
  EXPECT_EQ(g.term_count(), 7u * 2 + 1 + 11);
  EXPECT_EQ(g.size(), 2u * 7 * 11);  // every (i mod 2, i mod 7, i mod 11) once
  std::size_t total = 0;
  for (int k = 0; k < 7; ++k) {
    for (const char* letter : {"x", "y"}) {
      std::string name = letter + std::to_string(k);
      for (const Triple& t : g.with_subject(iri(name.c_str()))) {
        // A subject attached to the wrong id would show up here as a triple listed under another
        // name.
        EXPECT_EQ(t.subject.value(), "http://ex.org/" + name);
        ++total;
      }
    }
  }
  // Each triple has exactly one subject, so the sum over all subjects must equal the size.
  EXPECT_EQ(total, g.size());
}

// Erasing and re-inserting the same triples over and over reuses table
// slots; every triple must stay findable exactly once.
TEST(Graph, EraseAndReinsertChurnKeepsOneCopy) {
  Graph g;
  std::vector<Triple> all;
  for (int i = 0; i < 300; ++i) {
    all.push_back(Triple{iri("s"), iri("p"), Term::literal(std::to_string(i))});
  }
  g.insert_all(all);
  // Even rounds take out and put back the even indexes, odd rounds the odd ones, 150 triples each
  // time. The third loop then offers every seventh triple again, and each must be refused as
  // already present.
  for (int round = 0; round < 20; ++round) {
    for (int i = round % 2; i < 300; i += 2) ASSERT_TRUE(g.erase(all[i]));
    for (int i = round % 2; i < 300; i += 2) ASSERT_TRUE(g.insert(all[i]));
    for (int i = 0; i < 300; i += 7) ASSERT_FALSE(g.insert(all[i]));
  }
  EXPECT_EQ(g.size(), 300u);
  // Counts by walking the lookup, which would reveal a stale or second entry that size() alone
  // might hide.
  EXPECT_EQ(g.with_subject(iri("s")).count(), 300u);
  for (const Triple& t : all) EXPECT_TRUE(g.contains(t));
}

TEST_F(GraphTest, CopiesAndMovesAreIndependent) {
  Graph copy = g;
  copy.insert(iri("d"), iri("p"), iri("x"));
  EXPECT_EQ(g.size(), 5u);
  EXPECT_EQ(copy.size(), 6u);
  // The copy finds a, b and d, so its own lookups were updated while g stayed at five triples.
  EXPECT_EQ(copy.subjects(iri("p"), iri("x")).size(), 3u);
  Graph moved = std::move(copy);
  EXPECT_EQ(moved.size(), 6u);
  EXPECT_TRUE(copy.empty());  // NOLINT: a moved-from graph is empty and usable
  copy.insert(iri("e"), iri("p"), iri("x"));
  EXPECT_EQ(copy.size(), 1u);
  // The four are a p x, b p x, a p z and d p x; the triple inserted into the reused graph must not
  // appear here.
  EXPECT_EQ(moved.with_predicate(iri("p")).count(), 4u);
}

TEST(Graph, LiteralsAndBlankNodesAreDistinctTerms) {
  Graph g;
  g.insert(iri("s"), iri("p"), Term::literal("1"));
  g.insert(iri("s"), iri("p"), Term::typed_literal("1", std::string(kXsdNs) + "integer"));
  g.insert(iri("s"), iri("p"), Term::lang_literal("1", "en"));
  g.insert(iri("s"), iri("p"), Term::blank("1"));
  g.insert(iri("s"), iri("p"), Term::literal("1"));
  // Five inserts give four triples: the last repeats the first. The others share the text 1 but
  // differ in datatype, language or kind of term.
  EXPECT_EQ(g.size(), 4u);
}

TEST(Isomorphism, MatchesBlankNodesUpToRenaming) {
  // Links the labels in a row, optionally back to the first, and ties the first label to the named
  // node root. That anchor fixes where the row begins.
  auto chain = [](const std::vector<std::string>& labels, bool close) {
    Graph g;
    for (std::size_t i = 0; i + 1 < labels.size(); ++i) {
      g.insert(Term::blank(labels[i]), iri("next"), Term::blank(labels[i + 1]));
    }
    if (close) g.insert(Term::blank(labels.back()), iri("next"), Term::blank(labels.front()));
    g.insert(iri("root"), iri("has"), Term::blank(labels.front()));
    return g;
  };
  EXPECT_TRUE(isomorphic(chain({"a", "b", "c", "d"}, true), chain({"w", "x", "y", "z"}, true)));
  // Leaving out the closing link makes four triples against five.
  EXPECT_FALSE(isomorphic(chain({"a", "b", "c", "d"}, true), chain({"w", "x", "y", "z"}, false)));

  // Two triangles versus one hexagon: equal local structure everywhere.
  auto cycles = [](const std::vector<std::vector<std::string>>& rings) {
    Graph g;
    for (const auto& ring : rings) {
      for (std::size_t i = 0; i < ring.size(); ++i) {
        // The remainder wraps the last label around to the first, so each ring is closed.
        g.insert(Term::blank(ring[i]), iri("e"), Term::blank(ring[(i + 1) % ring.size()]));
      }
    }
    return g;
  };
  Graph two_triangles = cycles({{"a", "b", "c"}, {"d", "e", "f"}});
  EXPECT_TRUE(isomorphic(two_triangles, cycles({{"u", "v", "w"}, {"x", "y", "z"}})));
  // Both graphs have six triples, and each node has one link in and one out. Comparing nodes by
  // their neighbours alone cannot separate them; the length of the rings does.
  EXPECT_FALSE(isomorphic(two_triangles, cycles({{"a", "b", "c", "d", "e", "f"}})));

  // Thousands of interchangeable blank nodes need no search.
  Graph many_a, many_b;
  for (int i = 0; i < 6000; ++i) {
    many_a.insert(Term::blank("a" + std::to_string(i)), iri("p"), Term::literal("x"));
    many_a.insert(Term::blank("a" + std::to_string(i)), iri("q"), Term::blank("a" + std::to_string(i)));
    // Labels are counted downwards here, so neither names nor insertion order line up with the
    // first graph.
    many_b.insert(Term::blank("b" + std::to_string(5999 - i)), iri("p"), Term::literal("x"));
    many_b.insert(Term::blank("b" + std::to_string(5999 - i)), iri("q"), Term::blank("b" + std::to_string(5999 - i)));
  }
  EXPECT_TRUE(isomorphic(many_a, many_b));
  // Swapping one self-link for a link from b0 to b1 keeps the number of triples the same, so the
  // difference must be found in the structure.
  many_b.erase({Term::blank("b0"), iri("q"), Term::blank("b0")});
  many_b.insert(Term::blank("b0"), iri("q"), Term::blank("b1"));
  EXPECT_FALSE(isomorphic(many_a, many_b));

  // Without blank nodes there is nothing to rename, and the differing literal alone decides.
  Graph ground_a, ground_b;
  ground_a.insert(iri("s"), iri("p"), Term::literal("x"));
  ground_b.insert(iri("s"), iri("p"), Term::literal("y"));
  EXPECT_FALSE(isomorphic(ground_a, ground_b));
}

}  // namespace
}  // namespace vezuzo::rdf
