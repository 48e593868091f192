// A join evaluates its right side under each left row only where the row
// binds a variable that side reads; a side that shares none is evaluated
// once. An OPTIONAL's condition that no left row can change is tested on
// the rows of its side alone. Either way the answers are those of the same
// query with every side evaluated once and hashed and every condition
// tested on joined rows (seeding and condition pushdown switched off).

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "sparql/eval/evaluator.h"
#include "sparql/eval/store/memory_store.h"
#include "sparql/parser/query_parser.h"
#include "support/answer_rows.h"
#include "support/counting_dataset.h"
#include "support/query_generator.h"

namespace vezuzo::sparql {
namespace {

using rdf::Term;
using vezuzo::testing::CountingDataset;

Term ex(const std::string& local) { return Term::iri("http://ex/" + local); }

// Sorted answer rows of one run (a multiset), or the error text.
std::vector<std::string> answers(EvalDataset& store, const std::string& text, bool seeded = true,
                                 bool pushdown = true) {
  auto query = parse_query("PREFIX ex: <http://ex/> " + text);
  if (!query.ok()) return {"parse error: " + query.error().message};
  EvaluatorOptions options;
  options.set_seeded_joins(seeded);
  options.set_condition_pushdown(pushdown);
  auto prepared = PreparedQuery::prepare(std::move(*query), options);
  if (!prepared.ok()) return {"error: " + prepared.error().message};
  return vezuzo::testing::answer_rows(*prepared, store);
}

// 60 people, 40 of them in :c7, each with a name, knowing two others; one
// in three with an e-mail, none ending in "#".
MemoryStore people() {
  MemoryStore store;
  for (int i = 0; i < 60; ++i) {
    Term p = ex("p" + std::to_string(i));
    store.add(p, ex("name"), Term::literal("P" + std::to_string(i)));
    if (i < 40) store.add(p, ex("city"), ex("c7"));
    store.add(p, ex("knows"), ex("p" + std::to_string((i + 1) % 60)));
    store.add(p, ex("knows"), ex("p" + std::to_string((i * 7 + 3) % 60)));
    if (i % 3 == 0) store.add(p, ex("email"), Term::literal("p" + std::to_string(i) + "@x"));
  }
  return store;
}

TEST(SeededJoins, ASideSharingNoVariableWithTheRowsBeforeItIsEvaluatedOnce) {
  struct Case {
    const char* left;
    const char* join;  // "" or "OPTIONAL"
    const char* right;
  };
  const Case cases[] = {
      // A nested group with a FILTER; an OPTIONAL holding a nested group.
      {"?p ex:city ex:c7 .", "", "?q ex:knows ?r . { ?r ex:email ?e FILTER(STRENDS(?e, \"#\")) }"},
      {"?p1 ex:name ?n2 .", "OPTIONAL", "?p3 ex:knows ?p4 . { ?p3 ex:name ?n5 . ?p4 ex:knows ?p6 }"},
      {"?p ex:city ex:c7", "OPTIONAL", "?q ex:knows ?r OPTIONAL { ?r ex:email ?e }"},
      {"?p ex:city ex:c7 .", "", "{ ?q ex:knows ?r } UNION { ?r ex:email ?q }"},
      {"?p ex:city ex:c7 .", "", "{ SELECT ?q { ?q ex:knows ?r } }"},
      // A closure walked from every node; a VALUES side that could drive.
      {"?p ex:city ex:c7 .", "", "?q ex:knows+ ?r"},
      {"?q ex:knows ?r .", "", "VALUES ?v { 1 2 3 4 5 6 7 8 9 10 }"},
  };
  MemoryStore store = people();
  for (const Case& c : cases) {
    const std::string left = std::string("SELECT * { ") + c.left + " }";
    const std::string right = std::string("SELECT * { ") + c.right + " }";
    const std::string both =
        std::string("SELECT * { ") + c.left + " " + c.join + " { " + c.right + " } }";
    SCOPED_TRACE(both);
    auto reads = [&](const std::string& text, std::size_t& rows) {
      CountingDataset counting(store);
      rows = answers(counting, text).size();
      return counting.visited;
    };
    std::size_t left_rows = 0, right_rows = 0, rows = 0;
    const std::size_t once = reads(left, left_rows) + reads(right, right_rows);
    const std::size_t read = reads(both, rows);
    const bool optional = std::string(c.join) == "OPTIONAL";
    EXPECT_EQ(rows, left_rows * (optional ? std::max<std::size_t>(right_rows, 1) : right_rows));
    EXPECT_LE(read, once);
    EXPECT_EQ(answers(store, both), answers(store, both, false));
  }
}

// Past its first left rows a join may hold its right side whole and hash
// it; a side whose parts share no variable is their cross product, far more
// rows than any of its scans, and stays evaluated under each left row.
TEST(SeededJoins, ASideWhoseUnlinkedPartsMultiplyIsNotHeldWhole) {
  // 2000 people with a name, each knowing two others: 4000 left rows, a
  // right side of 2000 x 4000 rows when evaluated alone.
  MemoryStore store;
  for (int i = 0; i < 2000; ++i) {
    Term p = ex("p" + std::to_string(i));
    store.add(p, ex("name"), Term::literal("P" + std::to_string(i)));
    store.add(p, ex("knows"), ex("p" + std::to_string((i + 1) % 2000)));
    store.add(p, ex("knows"), ex("p" + std::to_string((i + 5) % 2000)));
  }
  const char* queries[] = {
      "SELECT * { ?a ex:knows ?b . { ?a ex:name ?n . ?b ex:knows ?c } }",
      "SELECT * { ?a ex:knows ?b . { { ?a ex:name ?n } { ?b ex:knows ?c } } }",
      "SELECT * { ?a ex:knows ?b OPTIONAL { ?a ex:name ?n . ?b ex:knows ?c } }",
  };
  for (const char* text : queries) {
    SCOPED_TRACE(text);
    auto query = parse_query(std::string("PREFIX ex: <http://ex/> ") + text);
    ASSERT_TRUE(query.ok());
    EvaluatorOptions options;
    options.set_row_limit(100000);
    auto prepared = PreparedQuery::prepare(std::move(*query), options);
    CountingDataset counting(store);
    auto results = prepared->execute(counting);
    ASSERT_TRUE(results.ok());
    std::size_t rows = 0;
    while (true) {
      auto s = results->next_solution();
      if (!s.ok()) {
        ADD_FAILURE() << s.error().message;
        break;
      }
      if (!*s) break;
      ++rows;
    }
    EXPECT_EQ(rows, 8000u);
    EXPECT_LT(counting.visited, 40000u);  // lookups under each left row
  }
}

// A small dense random graph over the queries' constants: IRIs as subjects,
// IRIs or literals of several kinds as objects, some triples in a named graph.
MemoryStore random_graph(std::mt19937& rng) {
  const Term iris[] = {ex("n0"), ex("n1"), ex("n4")};
  const Term literals[] = {Term::literal("a"), Term::literal("1"),
                           Term::typed_literal("1", "http://www.w3.org/2001/XMLSchema#integer"),
                           Term::lang_literal("a", "en")};
  const Term predicates[] = {ex("p"), ex("q"), ex("r")};
  auto pick = [&](int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng); };
  MemoryStore store;
  for (int i = 0, n = 10 + pick(20); i < n; ++i)
    store.add(iris[pick(3)], predicates[pick(3)], pick(3) ? iris[pick(3)] : literals[pick(4)],
              pick(5) ? Term() : ex("g"));
  return store;
}

constexpr const char* kHeads[] = {"SELECT * { "};
constexpr const char* kConstants[] = {"ex:n0", "ex:n1", "ex:n4"};
constexpr const char* kPaths[] = {"ex:p*", "ex:q+", "ex:r?", "ex:p/ex:q", "^ex:r", "(ex:p|ex:q)*"};
constexpr const char* kVariables[] = {"?x", "?y", "?z", "?w"};

// About one query in a hundred meets a seeded side whose soundness rule
// decides its answers, hence the many queries (each a fraction of a
// millisecond) and graphs. Conditions pushed to an OPTIONAL's side are
// checked with seeding on (sides read once) and off (sides held whole).
TEST(SeededJoins, RandomNestedQueriesAnswerAsThePlainEvaluation) {
  vezuzo::testing::QueryMix mix{kHeads, kConstants, kPaths, true};
  mix.variables = kVariables;
  mix.nesting = true;
  mix.depth = 2;
  vezuzo::testing::QueryGenerator generator(20261218, mix);
  std::mt19937 rng(5);
  std::vector<MemoryStore> graphs;
  for (int i = 0; i < 6; ++i) graphs.push_back(random_graph(rng));
  int answered = 0;
  for (int i = 0; i < 1000; ++i) {
    const std::string text = generator.query();
    SCOPED_TRACE(text);
    bool any = false;
    for (MemoryStore& store : graphs) {
      const auto seeded = answers(store, text);
      ASSERT_TRUE(seeded.empty() || !seeded.front().starts_with("parse error")) << seeded.front();
      const auto plain = answers(store, text, false, false);
      EXPECT_EQ(seeded, plain);
      EXPECT_EQ(answers(store, text, false, true), plain);
      any = any || !seeded.empty();
    }
    answered += any;
  }
  // Most queries find answers on some graph, so the comparisons say something.
  EXPECT_GT(answered, 500);
}

}  // namespace
}  // namespace vezuzo::sparql
