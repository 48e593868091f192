// Native answers must be the evaluator's: fixed and seeded random queries
// over one small graph (cycles, literals of several kinds, blank nodes, a
// named graph), every focus at once natively against one evaluator run per
// focus, with the same pre-bound values.

#include <gtest/gtest.h>

#include <random>

#include "native_fixture.h"
#include "support/query_generator.h"

namespace vezuzo::shacl_sparql {
namespace {

using namespace testing;
using rdf::Term;

// ex:n0, ex:n1 and ex:n2 form a three-step ex:p cycle and ex:n3 loops to itself, so closures must
// stop on both. The ex:q values 1, 1.0 and "1" look alike but differ in datatype, which separates
// comparison by value from comparison by term.
const char* kData = R"(
ex:n0 ex:p ex:n1 ; ex:q 1 ; ex:r "a" .
ex:n1 ex:p ex:n2 ; ex:q 1.0 ; ex:r "a"@en .
ex:n2 ex:p ex:n0 ; ex:q "1" ; ex:r ex:n0 .
ex:n3 ex:p ex:n3 ; ex:q "NaN"^^xsd:double ; ex:r "true"^^xsd:boolean .
ex:n3 ex:q _:b1 .
_:b1 ex:p ex:n0 ; ex:r "" .
ex:n4 ex:q ex:n1 ; ex:r "0"^^xsd:integer .
)";
// Neither triple is in kData, so an answer that mixes up the graphs shows. For focus ex:n0, ex:p
// leads to ex:n1 in the default graph, but inside GRAPH ex:g it leads to ex:n3, and ex:q* from
// there gives ex:n3 and ex:n2.
const char* kNamed = R"(
ex:n0 ex:p ex:n3 .
ex:n3 ex:q ex:n2 .
)";

std::vector<Term> foci(const dataset::FrozenDataset& d) {
  // ex:outside occurs in neither graph, and the literal "a" occurs only as an object, so the runs
  // also cover foci that no triple has as subject.
  std::vector<Term> out = {ex("n0"), ex("n1"), ex("n2"), ex("n3"), ex("n4"), ex("outside"),
                           Term::literal("a")};
  // The data's blank node as a focus.
  dataset::IdPattern pattern;
  // ex:r is the predicate to scan because _:b1 has exactly one such triple, so the blank node is
  // added once. It must stay last: other tests fetch it with back().
  pattern.predicate = d.dictionary().find_term_id(ex("r"));
  dataset::TripleCursor cursor = d.scan_pattern(pattern, std::nullopt);
  dataset::IdTriple t;
  while (cursor.next(t))
    if (d.term_of(t.subject).is_blank()) out.push_back(d.term_of(t.subject));
  return out;
}

void check_query(const std::string& body, dataset::FrozenDataset& d, const Prebound& pre = {},
                 bool must_lower = true) {
  SCOPED_TRACE(body);
  auto parsed = parse(body);
  // A fatal assertion leaves only this helper, so the caller's loop still goes on to its remaining
  // queries.
  ASSERT_TRUE(parsed.ok()) << parsed.error().message;
  auto lowered = lower(*parsed, d, pre);
  // With must_lower left at true, a refused query is a failure that prints the reason. A fixed
  // query therefore cannot drop out of the comparison unnoticed when lowering changes.
  if (!lowered.lowered()) {
    EXPECT_FALSE(must_lower) << lowered.reason;
    return;
  }
  expect_agreement(*parsed, *lowered.plan, d, foci(d), pre);
}

TEST(NativeAgreement, FixedQueries) {
  auto d = freeze(kData, kNamed);
  // Several filters turn on SPARQL's error rules. The ex:r value of ex:n2 is an IRI, which has no
  // boolean value, so neither FILTER(?v) nor FILTER(!?v) keeps it. In !(?u && false) the unbound
  // ?u is an error, yet error && false is false, so the row stays.
  const char* queries[] = {
      "SELECT ?x { ?this ex:p ?x }",
      "SELECT ?x ?y { ?this ex:p ?x . ?x ex:q ?y }",
      "SELECT * { ?this ex:q ?v FILTER(?v = 1) }",
      "SELECT * { ?this ex:q ?v FILTER(?v != 1) }",
      "SELECT * { ?this ex:q ?v FILTER(?v = ex:n1) }",
      "SELECT * { ?this ex:r ?v FILTER(?v) }",
      "SELECT * { ?this ex:r ?v FILTER(!?v) }",
      "SELECT * { ?this ex:r ?v FILTER(STRSTARTS(STR(?v), \"http\")) }",
      "SELECT * { ?this ex:r ?v FILTER(STRSTARTS(?v, \"a\"@en)) }",
      "SELECT * { ?this ex:r ?v BIND(STR(?v) AS ?s) }",
      "SELECT * { ?this ex:q ?v BIND(?v = 1 AS ?e) }",
      "SELECT * { ?this ex:q ?v FILTER(?v = ?v) }",
      "SELECT * { ?this ex:p ?x FILTER(BOUND(?u) || ?x = ex:n1) }",
      "SELECT * { ?this ex:p ?x FILTER(!(?u && false)) }",
      "SELECT ?y { ?this ex:p* ?y }",
      "SELECT ?y { ?this ex:p+ ?y }",
      "SELECT ?y { ?this ex:p? ?y }",
      "SELECT ?y { ?this (ex:p/ex:p)* ?y }",
      "SELECT ?y { ?this (ex:p|^ex:q)+ ?y }",
      "SELECT ?y { ?y ^ex:p+ ?this }",
      "SELECT ?x { ?x ex:p+ ?x }",
      "SELECT ?x { ?x ex:p* ?x }",
      "SELECT ?x ?y { ?x ex:p+ ?y }",
      "SELECT ?x ?y { ?x (ex:p|ex:q)? ?y }",
      "ASK { ex:n0 ex:p* ex:n2 }",
      "ASK { ?this ex:p ?x }",
      "SELECT ?x { ?this ex:p ?x FILTER NOT EXISTS { ?x ex:q ?this } }",
      "SELECT ?x { ?this ex:p ?x FILTER EXISTS { ?x ex:p+ ?this } }",
      "SELECT DISTINCT ?y { ?this (ex:p|ex:q)/ex:p ?y }",
      "SELECT ?x { { ?this ex:p ?x } UNION { ?x ex:q ?this } }",
      "SELECT * { GRAPH ex:g { ?this ex:p ?x . ?x ex:q* ?y } }",
      "SELECT * { ?this ex:p ?x . ?x ex:p ?x }",
      "SELECT * { ?x ex:p ?x }",
      "SELECT ?x { ?this ex:p _:b . _:b ex:q ?x }",
      "SELECT ?z { ?x ex:q ?z }",
      "SELECT ?p { ?this ?p ?o }",
  };
  for (const char* q : queries) check_query(q, *d);
}

TEST(NativeAgreement, PreboundValuesIncludingBlankNodes) {
  auto d = freeze(kData, kNamed);
  const Term blank = foci(*d).back();
  ASSERT_TRUE(blank.is_blank());
  // The literals also land in subject position through ?v ex:p ?x and ?v ex:p* ?y. No triple
  // starts at a literal, but the zero-length path still reaches the literal itself.
  const Prebound cases[] = {
      {{"v", ex("n1")}},
      {{"v", blank}},
      {{"v", Term::typed_literal("1", "http://www.w3.org/2001/XMLSchema#integer")}},
      {{"v", Term::literal("a")}},
  };
  const char* queries[] = {
      "SELECT ?this { ?this ex:p ?v }",
      "SELECT ?x { ?this ex:q ?x FILTER(?x = ?v) }",
      "SELECT ?x { ?v ex:p ?x }",
      "ASK { ?this ex:q ?v }",
      "SELECT ?y { ?v ex:p* ?y }",
  };
  for (const Prebound& pre : cases)
    for (const char* q : queries) {
      SCOPED_TRACE(pre[0].second.to_ntriples());
      check_query(q, *d, pre);
    }
}

// Typed literals, string tests and bound expressions, so lowering meets
// every kind of value it compares.
constexpr const char* kHeads[] = {"SELECT * { ", "ASK { ", "SELECT DISTINCT * { "};
constexpr const char* kConstants[] = {"ex:n0", "ex:n3"};
// The list mixes paths that can match with zero steps, such as ex:q? and (ex:p/ex:p)*, with paths
// that need a step, and has inverse steps both alone and under a closure.
constexpr const char* kPaths[] = {"ex:p*",  "ex:p+",        "ex:q?",      "ex:p/ex:q",    "ex:p|ex:q",
                                  "^ex:p", "(ex:p/ex:p)*", "ex:p/ex:q*", "(ex:p|^ex:q)+"};
constexpr vezuzo::testing::QueryMix kMix{kHeads, kConstants, kPaths, true};

TEST(NativeAgreement, SeededRandomQueries) {
  auto d = freeze(kData, kNamed);
  vezuzo::testing::QueryGenerator generator(20261216, kMix);
  int lowered = 0;
  for (int i = 0; i < 400; ++i) {
    const std::string body = generator.query();
    auto parsed = parse(body);
    if (!parsed.ok()) continue;  // e.g. a BIND of a variable already in scope
    Prebound pre;
    // Every fifth round pre-binds ?z: even rounds (0, 10, 20) use the blank node, odd ones (5, 15,
    // 25) use ex:n0. That makes 80 of the 400 rounds, 40 of each kind.
    if (i % 5 == 0) pre.push_back({"z", i % 2 ? ex("n0") : foci(*d).back()});
    auto plan = lower(*parsed, *d, pre);
    // Unlike in check_query, a refusal is no failure here, since random queries may fall outside
    // what can be lowered.
    if (!plan.lowered()) continue;
    ++lowered;
    SCOPED_TRACE(body);
    expect_agreement(*parsed, *plan.plan, *d, foci(*d), pre);
  }
  RecordProperty("lowered", lowered);
  // Both skips above would let the test pass with nothing compared. This lower bound makes it fail
  // if the parser or the lowering starts refusing most of the queries.
  EXPECT_GT(lowered, 100);
}

}  // namespace
}  // namespace vezuzo::shacl_sparql
