// Cardinality estimates of triple patterns and join operands, and the join
// and BGP orders they give.

#include <gtest/gtest.h>

#include <limits>

#include "lowering_support.h"
#include "opt/sparql_native/plan_statistics.h"

namespace vezuzo::opt::sparql_native {
namespace {

using testing::lower_text;
using testing::parse;

PlanStatistics example_statistics() {
  PlanStatistics s;
  s.triple_count = 1000;
  s.subject_count = 100;
  s.object_count = 500;
  s.predicate_count = 10;
  s.predicate_triples["http://ex/p"] = 300;
  return s;
}

// The first triple pattern of a one-BGP ASK query.
sparql::TriplePattern pattern(const std::string& triple) {
  sparql::Query q = parse("ASK { " + triple + " }");
  return q.pattern.get<sparql::Bgp>().triples.at(0);
}

struct EstimateCase {
  const char* triple;
  NameSet bound;
  std::uint64_t estimate;
};

TEST(NativeEstimates, TriplePatternsFollowTheTable) {
  const PlanStatistics stats = example_statistics();
  const EstimateCase cases[] = {
      {"?this ex:p ?x", {"this"}, 4},       // 300 / 100 + 1
      {"?x ex:p ?y", {}, 300},
      {"?x ex:p ex:o", {}, 1},              // 300 / 500 + 1
      {"ex:s ex:p ex:o", {}, 1},
      {"?x ex:unknown ?y", {}, 100},        // T / P without an entry
      {"?x ?q ?y", {}, 1000},
      {"?x ?q ?y", {"x"}, 10},              // T / S
      {"?x ?q ?y", {"y"}, 2},               // T / O
      {"?this ?q ex:c", {"this"}, 1000},    // both ends bound: T, as nothing bound
      {"?x ?q ?y", {"q"}, 100},             // T / P, never the predicate's own count
      {"?x ?q ?y", {"q", "x"}, 2},
      {"?x ?q ?y", {"q", "y"}, 1},
      {"?x ?q ?y", {"q", "x", "y"}, 1},
      {"_:b ex:p ?y", {"_:b"}, 4},          // a blank node is bound by its name
      {"_:b ex:p ?y", {"b"}, 300},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.triple);
    EXPECT_EQ(estimate_pattern_cardinality(stats, pattern(c.triple), c.bound), c.estimate);
  }
}

TEST(NativeEstimates, EmptyStatisticsGiveOneOrTwo) {
  const PlanStatistics empty;
  for (const char* t : {"?x ex:p ?y", "?x ?q ?y", "ex:s ex:p ?y", "?x ex:p ex:o", "ex:s ?q ex:o"}) {
    SCOPED_TRACE(t);
    for (const NameSet& bound : {NameSet{}, NameSet{"x", "y", "q"}}) {
      const std::uint64_t e = estimate_pattern_cardinality(empty, pattern(t), bound);
      EXPECT_GE(e, 1u);
      EXPECT_LE(e, 2u);
    }
  }
}

TEST(NativeEstimates, ScansAgreeWithPatterns) {
  const PlanStatistics stats = example_statistics();
  const rdf::Term p = rdf::Term::iri("http://ex/p");
  EXPECT_EQ(estimate_scan(TripleScan{Slot(0), p, Slot(1), std::nullopt, 0}, {0}, stats), 4u);
  EXPECT_EQ(estimate_scan(TripleScan{Slot(1), p, Slot(2), std::nullopt, 0}, {0}, stats), 300u);
  EXPECT_EQ(estimate_scan(TripleScan{Slot(1), Slot(2), Slot(3), std::nullopt, 0}, {}, stats), 1000u);
  EXPECT_EQ(estimate_scan(TripleScan{Slot(0), Slot(2), p, std::nullopt, 0}, {0}, stats), 1000u);
  EXPECT_EQ(estimate_scan(TripleScan{Slot(0), Slot(2), p, std::nullopt, 0}, {0, 2}, stats), 1u);
  EXPECT_TRUE(scan_has_bound_slot(TripleScan{p, Slot(2), p, std::nullopt, 0}, {2}));
  EXPECT_FALSE(scan_has_bound_slot(TripleScan{p, Slot(2), p, std::nullopt, 0}, {0}));
}

TEST(NativeEstimates, JoinOperands) {
  PlanStatistics stats = example_statistics();
  stats.predicate_triples["http://ex/huge"] = 900;
  auto bgp = [](const std::string& body) { return parse("ASK { " + body + " }").pattern; };
  // A later pattern on a bound subject adds no factor, however large.
  EXPECT_EQ(estimate_join_operand(bgp("?this ex:p ?x . ?x ex:huge ?y"), {"this"}, stats), 4u);
  // Otherwise the product of the greedy picks: 4, then (?y ex:p ?x) with ?x bound: 300/500+1.
  EXPECT_EQ(estimate_join_operand(bgp("?this ex:p ?x . ?y ex:p ?x"), {"this"}, stats), 4u);
  EXPECT_EQ(estimate_join_operand(bgp("?a ex:p ?b . ?c ex:huge ?d"), {}, stats), 300u * 900u);
  EXPECT_EQ(estimate_join_operand(bgp(""), {}, stats), 1u);

  PlanStatistics big;
  big.triple_count = std::uint64_t(1) << 30;
  const std::uint64_t saturated = std::numeric_limits<std::uint64_t>::max();
  EXPECT_EQ(estimate_join_operand(bgp("?a ?b ?c . ?d ?e ?f"), {}, big), std::uint64_t(1) << 60);
  EXPECT_EQ(estimate_join_operand(bgp("?a ?b ?c . ?d ?e ?f . ?g ?h ?i"), {}, big), saturated);
  EXPECT_EQ(estimate_join_operand(bgp("?a ?b ?c . ?d ?e ?f . ?g ?h ?i . ?j ?k ?l"), {}, big),
            saturated);

  auto path = [](const std::string& body) { return parse("ASK { " + body + " }").pattern; };
  EXPECT_EQ(estimate_join_operand(path("?this ex:p* ?x"), {"this"}, stats), 6u);  // 1000/100/2+1
  EXPECT_EQ(estimate_join_operand(path("?x ex:p* ?this"), {"this"}, stats), 6u);
  EXPECT_EQ(estimate_join_operand(path("?x ex:p* ?y"), {}, stats), 1000u);
  EXPECT_EQ(estimate_join_operand(path("ex:a ex:p* ?this"), {"this"}, stats), 1u);
  EXPECT_EQ(estimate_join_operand(sparql::GraphPattern::filter(
                                      sparql::Expression::constant(rdf::Term::literal("x")), bgp("")),
                                  {}, stats),
            1000u);

  std::vector<sparql::TriplePattern> ts = {pattern("?x ex:p ?y"), pattern("?a ex:p ?b"),
                                           pattern("?this ex:p ?c")};
  std::vector<const sparql::TriplePattern*> remaining = {&ts[0], &ts[1], &ts[2]};
  EXPECT_EQ(cheapest_triple_pattern(remaining, {}, stats), 0u);  // ties: the earliest
  EXPECT_EQ(cheapest_triple_pattern(remaining, {"this"}, stats), 2u);
}

struct OrderCase {
  const char* query;
  const char* plan;
};

TEST(NativeJoinOrder, StatisticsOrderBgpsAndJoins) {
  PlanStatistics stats = example_statistics();
  stats.predicate_triples["http://ex/q"] = 50;
  stats.predicate_triples["http://ex/r"] = 1;
  LowerOptions options;
  options.statistics = &stats;
  const OrderCase cases[] = {
      // Connected to the focus first, then through ?a, whatever the estimates.
      {"ASK { ?a ex:p ?b . ?this ex:q ?a }",
       "0 Seed\n1 TripleScan ?this <http://ex/q> ?a <- 0\n2 TripleScan ?a <http://ex/p> ?b <- 1\n"
       "root 2 ask"},
      // Equal keys keep the query's order.
      {"ASK { ?this ex:p ?a . ?this ex:p ?b }",
       "0 Seed\n1 TripleScan ?this <http://ex/p> ?a <- 0\n2 TripleScan ?this <http://ex/p> ?b <- 1\n"
       "root 2 ask"},
      {"ASK { ?this ex:p ?a . ?this ex:q ?b }",
       "0 Seed\n1 TripleScan ?this <http://ex/q> ?b <- 0\n2 TripleScan ?this <http://ex/p> ?a <- 1\n"
       "root 2 ask"},
      // A path splits the group into three operands: (?y ex:r ?z) is cheapest
      // (1), then (?this ex:p ?x) (4) before the path with one end bound (6).
      {"ASK { ?this ex:p ?x . ?x ex:q* ?y . ?y ex:r ?z }",
       "0 Seed\n"
       "1 TripleScan ?y <http://ex/r> ?z <- 0\n"
       "2 TripleScan ?this <http://ex/p> ?x <- 1\n"
       "3 PathScan ?x (<http://ex/q>)* ?y <- 2\n"
       "root 3 ask"},
      // Two operands with equal estimates keep their order.
      {"ASK { ?this ex:p ?x . ?this ex:s* ?y . ?this ex:t* ?z }",
       "0 Seed\n"
       "1 TripleScan ?this <http://ex/p> ?x <- 0\n"
       "2 PathScan ?this (<http://ex/s>)* ?y <- 1\n"
       "3 PathScan ?this (<http://ex/t>)* ?z <- 2\n"
       "root 3 ask"},
      // A group with its own FILTER stops the flattening: left then right.
      {"ASK { ?a ex:p ?b . { ?this ex:r ?a FILTER(true) } }",
       "0 Seed\n"
       "1 TripleScan ?a <http://ex/p> ?b <- 0\n"
       "2 TripleScan ?this <http://ex/r> ?a <- 1\n"
       "3 Filter \"true\"^^<http://www.w3.org/2001/XMLSchema#boolean> <- 2\n"
       "root 3 ask"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.query);
    EXPECT_EQ(lower_text(c.query, options), c.plan);
  }
  // Without statistics the query's order stays everywhere.
  EXPECT_EQ(lower_text("ASK { ?a ex:p ?b . ?this ex:q ?a }"),
            "0 Seed\n1 TripleScan ?a <http://ex/p> ?b <- 0\n2 TripleScan ?this <http://ex/q> ?a <- 1\n"
            "root 2 ask");
}

TEST(NativeJoinOrder, SlotsAreNumberedBeforeReordering) {
  PlanStatistics stats = example_statistics();
  Lowering l = lower_sparql_native(parse("ASK { ?a ex:p ?b . ?this ex:q ?a }"), &stats);
  ASSERT_TRUE(l.lowered());
  EXPECT_EQ(l.plan->variables, (std::vector<std::string>{"this", "a", "b"}));
}

TEST(NativeJoinOrder, PreboundValuesCountAsBound) {
  PlanStatistics stats = example_statistics();
  stats.predicate_triples["http://ex/q"] = 1000;
  LowerOptions options;
  options.statistics = &stats;
  options.prebound = {{"shape", rdf::Term::iri("http://ex/S")}};
  // ($shape ex:q ?y) has a bound subject: 1000/100+1 = 11 against the path's T.
  EXPECT_EQ(lower_text("ASK { ?x ex:s* ?y . $shape ex:q ?y }", options),
            "0 Seed\n"
            "1 TripleScan <http://ex/S> <http://ex/q> ?y <- 0\n"
            "2 PathScan ?x (<http://ex/s>)* ?y <- 1\n"
            "root 2 ask");
}

}  // namespace
}  // namespace vezuzo::opt::sparql_native
