// A plan chains each operand onto the rows of the one before. The evaluator
// runs that same chain when every Join is turned into a LATERAL (the right
// side evaluated under each left row). So: every query the lowering accepts
// must give the same answers both ways on random small graphs, and each
// refused scope case must differ on some graph (the refusal is needed).

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "lowering_support.h"
#include "sparql/eval/evaluator.h"
#include "sparql/eval/store/memory_store.h"
#include "support/answer_rows.h"
#include "support/query_generator.h"

namespace vezuzo::opt::sparql_native {
namespace {

using rdf::Term;
namespace sq = vezuzo::sparql;

Term ex(const std::string& local) { return Term::iri("http://ex/" + local); }

// Declared ahead because the two overloads call each other: a filter holds an expression, and an
// EXISTS expression holds a pattern.
void lateralize(sq::GraphPattern& p);

void lateralize(sq::Expression& e) {
  if (e.kind == sq::ExprKind::Exists) lateralize(*e.pattern);
  for (auto& op : e.operands) lateralize(*op);
}

// Every Join becomes a LATERAL, also inside EXISTS.
void lateralize(sq::GraphPattern& p) {
  // Pattern kinds that are not named in the visitor are left as they are, including anything
  // nested in them.
  std::visit(
      [&](auto& n) {
        using T = std::decay_t<decltype(n)>;
        if constexpr (std::is_same_v<T, sq::Join>) {
          lateralize(*n.left);
          lateralize(*n.right);
          // The children are moved into a local first because n lives inside p.node: the
          // assignment below replaces the Join and ends its lifetime, so n must not be used
          // afterwards.
          sq::Lateral lateral{std::move(n.left), std::move(n.right)};
          p.node = std::move(lateral);
        } else if constexpr (std::is_same_v<T, sq::Union>) {
          lateralize(*n.left);
          lateralize(*n.right);
        } else if constexpr (std::is_same_v<T, sq::Filter>) {
          lateralize(n.expression);
          lateralize(*n.inner);
        } else if constexpr (std::is_same_v<T, sq::Extend>) {
          lateralize(n.expression);
          lateralize(*n.inner);
        } else if constexpr (std::is_same_v<T, sq::Graph> || std::is_same_v<T, sq::Project> ||
                             std::is_same_v<T, sq::Distinct>) {
          lateralize(*n.inner);
        }
      },
      p.node);
}

sq::MemoryStore random_graph(std::mt19937& rng) {
  const Term nodes[] = {ex("n0"), ex("n1"), ex("n2"), ex("n3"), Term::literal("1"),
                        Term::typed_literal("1", "http://www.w3.org/2001/XMLSchema#integer")};
  const Term predicates[] = {ex("p"), ex("q"), ex("r")};
  sq::MemoryStore store;
  // The count may be 0, so empty graphs are covered too.
  const int triples = std::uniform_int_distribution<int>(0, 12)(rng);
  for (int i = 0; i < triples; ++i) {
    // Only the first four nodes may be subjects, because the last two are literals, which RDF
    // allows as objects but not as subjects.
    const Term& s = nodes[std::uniform_int_distribution<int>(0, 3)(rng)];
    const Term& p = predicates[std::uniform_int_distribution<int>(0, 2)(rng)];
    const Term& o = nodes[std::uniform_int_distribution<int>(0, 5)(rng)];
    // About one triple in four goes into the graph ex:g, which gives the GRAPH query something to
    // match.
    const bool named = std::uniform_int_distribution<int>(0, 3)(rng) == 0;
    store.add(s, p, o, named ? ex("g") : Term());
  }
  return store;
}

// Whether the query and its chained form ever differ, over seeded random
// graphs and every focus (one outside the data among them).
bool ever_differ(const std::string& body, int graphs = 16) {
  sq::Query query = testing::parse(body);
  // The copy must share no pattern nodes with query, since lateralize rewrites in place and would
  // otherwise change both sides of the comparison.
  sq::Query chained = query;
  lateralize(chained.pattern);
  auto direct = sq::PreparedQuery::prepare(query);
  auto chain = sq::PreparedQuery::prepare(chained);
  EXPECT_TRUE(direct.ok() && chain.ok());
  // If either form cannot be prepared, the expectation above has already failed the test, so the
  // value returned here only ends the call.
  if (!direct.ok() || !chain.ok()) return true;
  // The seed is fixed, so each call walks through the same series of graphs and a failure can be
  // repeated.
  std::mt19937 rng(20261216);
  // The node "outside" occurs in no triple, but a zero-length path still matches it when it is a
  // bound end. That makes it the focus that can tell the two forms apart for paths such as ex:p*.
  const Term foci[] = {ex("n0"), ex("n1"), ex("n2"), ex("outside"), Term::literal("1")};
  for (int graph = 0; graph < graphs; ++graph) {
    sq::MemoryStore store = random_graph(rng);
    for (const Term& focus : foci) {
      EXPECT_TRUE(direct->pre_bind("this", focus).ok());
      EXPECT_TRUE(chain->pre_bind("this", focus).ok());
      // One differing answer settles the question, so the search stops there; a result of false
      // means that all graphs were tried with all five foci.
      if (vezuzo::testing::answer_rows(*direct, store) !=
          vezuzo::testing::answer_rows(*chain, store))
        return true;
    }
  }
  return false;
}

TEST(NativeAgreement, LoweredQueriesAnswerAsTheirChains) {
  const char* queries[] = {
      "SELECT ?x { ?this ex:p ?x }",
      "SELECT ?x ?y { ?this ex:p ?x . ?x ex:q ?y }",
      "SELECT ?x ?y { ?this ex:p ?x . { ?x ex:q ?y FILTER(?y != ?x) } }",
      "SELECT ?x { ?this ex:p ?x FILTER NOT EXISTS { ?x ex:q ?this } }",
      "SELECT ?x ?y { ?this ex:p ?x . ?x ex:q* ?y }",
      "SELECT ?y { ?this ex:p* ?y }",
      "SELECT ?y { ?this ex:p+/ex:q? ?y }",
      "SELECT ?y ?z { ?this ex:p+ ?y . ?y ex:q* ?z }",
      "SELECT ?x ?s { ?this ex:p ?x BIND(STR(?x) AS ?s) }",
      "SELECT ?x { { ?this ex:p ?x } UNION { ?x ex:q ?this } . ?x ex:r ?z }",
      "ASK { ?this ex:p ?x . { ?x ex:q ?y } UNION { ?x ex:r ?y } FILTER(?x != ?y) }",
      "SELECT ?x { ?this ex:p ?x . { ?z ex:q ?y FILTER(?y != ?this) } }",
      "SELECT ?x { ?this ex:p ?x FILTER EXISTS { ?z ex:r ?w FILTER(?w = ?x) } }",
      "SELECT DISTINCT ?y { ?this (ex:p|ex:q)/ex:r ?y }",
      "SELECT ?a ?b { ?a ex:q* ?b . ?b ex:r* ?c }",
      "SELECT * { GRAPH ex:g { ?this ex:p ?x . ?x ex:q* ?y } }",
      "SELECT ?x ?y { ?this ex:p ?x . ?x ex:q* ?x . ?x ex:r ?y }",
      "SELECT ?x { ?this ex:p ?x FILTER(?x = 1 || sameTerm(?x, ex:n1)) }",
      "SELECT ?x { ?this ex:p _:b . _:b ex:q ?x }",
      "SELECT ?x ?y { ?this ex:p ?x . { BIND(ex:n1 AS ?y) } }",
      "ASK { ?this ex:p ?x FILTER EXISTS { ?x ex:q ?y . ?y ex:r* ?z } }",
      "SELECT ?x { ?this ex:p ?x . { ?x ex:q ?y } UNION { ?y ex:r ?x } ?y ex:p? ?z }",
  };
  for (const char* q : queries) {
    SCOPED_TRACE(q);
    // Agreement says something about the lowering only if the query was accepted, so a refusal
    // stops the test here.
    ASSERT_TRUE(lower_sparql_native(testing::parse(q)).lowered());
    EXPECT_FALSE(ever_differ(q));
  }
}

TEST(NativeAgreement, ScopeRefusalsAreNeeded) {
  struct Case {
    const char* query;
    std::string_view reason;
  };
  // In the first three cases the inner group uses ?x, which is unbound when the group is evaluated
  // by itself but bound under a left row. In the zero-length cases, a path with two free ends
  // ranges over the nodes of the graph, while a bound end also matches itself when it is not such
  // a node. That happens with the focus "outside", and in the last case with ?x, which is a
  // predicate that random_graph uses as neither subject nor object.
  const Case cases[] = {
      {"SELECT ?x ?y { ?this ex:p ?x . { ?z ex:q ?y FILTER(?y != ?x) } }", reason::kFilterScope},
      {"SELECT ?x { ?this ex:p ?x . { ?this ex:q ?y FILTER NOT EXISTS { ?x ex:r ?y } } }",
       reason::kFilterScope},
      {"SELECT ?x ?y { ?this ex:p ?x . { BIND(?x AS ?y) } }", reason::kBindScope},
      {"SELECT ?x { ?this ex:p ?x . { BIND(ex:n1 AS ?x) } }", reason::kBindBound},
      {"SELECT ?y ?z { ?this ex:p* ?y . ?y ex:q* ?z }", reason::kZeroLengthJoin},
      {"SELECT ?x ?y { ?this ?x ?o . ?x ex:q* ?y }", reason::kZeroLengthJoin},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.query);
    EXPECT_EQ(lower_sparql_native(testing::parse(c.query)).reason, c.reason);
    // Some graph must show a difference; if none did, the refusal would turn away a query that
    // could have been lowered.
    EXPECT_TRUE(ever_differ(c.query));
  }
}

}  // namespace
}  // namespace vezuzo::opt::sparql_native

namespace vezuzo::opt::sparql_native {
namespace {

constexpr const char* kHeads[] = {"ASK { ", "SELECT * { "};
// The constants and the predicates in the paths come from the vocabulary of random_graph, so that
// generated queries can find matches.
constexpr const char* kConstants[] = {"ex:n0", "ex:n1"};
constexpr const char* kPaths[] = {"ex:p*",  "ex:q+",        "ex:r?",      "ex:p/ex:q",    "ex:p|ex:q",
                                  "^ex:r", "(ex:p/ex:q)*", "ex:p/ex:q*", "(ex:p|^ex:q)+"};
constexpr vezuzo::testing::QueryMix kMix{kHeads, kConstants, kPaths, false};

TEST(NativeAgreement, RandomLoweredQueriesAnswerAsTheirChains) {
  vezuzo::testing::QueryGenerator generator(7, kMix);
  int lowered = 0;
  for (int i = 0; i < 100; ++i) {
    const std::string body = generator.query();
    // Generated text may fail to parse, so the result is checked here and such a query is skipped,
    // not counted as a failure.
    auto parsed = sq::parse_query("PREFIX ex: <http://ex/>\n" + body);
    if (!parsed.ok()) continue;  // e.g. a BIND of a variable already in scope
    if (!lower_sparql_native(*parsed).lowered()) continue;
    ++lowered;
    SCOPED_TRACE(body);
    // Uses 8 graphs for each query, half the default, as up to 100 queries pass through here.
    EXPECT_FALSE(ever_differ(body, 8));
  }
  // Queries that do not parse or are refused are skipped silently, so this lower bound keeps the
  // test from passing with little or nothing compared.
  EXPECT_GT(lowered, 40);
}

}  // namespace
}  // namespace vezuzo::opt::sparql_native
