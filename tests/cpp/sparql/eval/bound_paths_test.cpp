// Closure paths whose ends are bound by an earlier pattern, a join or VALUES
// are walked from those ends, never from every node of the graph.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "sparql/eval/evaluator.h"
#include "sparql/eval/store/memory_store.h"
#include "sparql/parser/query_parser.h"
#include "support/counting_dataset.h"

namespace vezuzo::sparql {
namespace {

using vezuzo::testing::CountingDataset;

using rdf::Term;

Term x(const std::string& local) { return Term::iri("http://x/" + local); }

// A chain n0 -> n1 -> ... -> n199: walking it from every node makes 20100
// rows, far past the row limit the runs below allow.
MemoryStore chain() {
  MemoryStore store;
  for (int i = 0; i + 1 < 200; ++i)
    store.add(x("n" + std::to_string(i)), x("knows"), x("n" + std::to_string(i + 1)));
  store.add(x("n197"), x("email"), Term::literal("e197"));
  return store;
}

std::vector<std::string> run(EvalDataset& store, const std::string& text,
                             const char* pre_bound = nullptr, const Term& value = Term()) {
  auto query = parse_query("PREFIX : <http://x/> " + text);
  EXPECT_TRUE(query.ok()) << (query.ok() ? "" : query.error().message);
  if (!query.ok()) return {"parse error"};
  EvaluatorOptions options;
  options.set_row_limit(5000);
  auto prepared = PreparedQuery::prepare(std::move(*query), options);
  if (pre_bound) {
    EXPECT_TRUE(prepared->pre_bind(pre_bound, value).ok());
  }
  auto results = prepared->execute(store);
  if (!results.ok()) return {"error: " + results.error().message};
  if (results->kind() == ResultKind::Boolean) return {results->boolean() ? "true" : "false"};
  std::vector<std::string> out;
  while (true) {
    auto s = results->next_solution();
    if (!s.ok()) return {"error: " + s.error().message};
    if (!*s) break;
    std::string row;
    for (std::size_t i = 0; i < results->variables().size(); ++i) {
      const auto& v = (**s)[i];
      if (!row.empty()) row += ' ';
      std::string_view text = v ? v->value() : "-";
      if (text.starts_with("http://x/")) text.remove_prefix(9);
      row += text;
    }
    out.push_back(row);
  }
  std::sort(out.begin(), out.end());
  return out;
}

using Rows = std::vector<std::string>;

TEST(BoundPaths, WalkFromEndsBoundByJoinsValuesAndEarlierPatterns) {
  MemoryStore store = chain();
  struct Case {
    const char* query;
    Rows expected;
  };
  const Case cases[] = {
      {"SELECT ?this ?v { VALUES ?this { :n197 } ?this :knows* ?v }",
       {"n197 n197", "n197 n198", "n197 n199"}},
      {"SELECT ?this ?v { ?this :knows* ?v VALUES ?this { :n197 } }",
       {"n197 n197", "n197 n198", "n197 n199"}},
      {"SELECT ?x ?y { ?x :email \"e197\" . ?x :knows* ?y }",
       {"n197 n197", "n197 n198", "n197 n199"}},
      {"SELECT ?x ?y { ?x :knows* ?y . ?x :email \"e197\" }",
       {"n197 n197", "n197 n198", "n197 n199"}},
      {"SELECT ?x ?y { VALUES ?x { :n198 } ?x :knows? ?y }", {"n198 n198", "n198 n199"}},
      {"SELECT ?x ?y { VALUES ?x { :n198 } ?x :knows+ ?y }", {"n198 n199"}},
      {"SELECT ?x ?v { VALUES ?v { :n1 } ?x :knows* ?v }", {"n0 n1", "n1 n1"}},
      {"SELECT ?x ?v { VALUES ?x { :n1 } ?x ^:knows* ?v }", {"n1 n0", "n1 n1"}},
      {"SELECT ?x ?v { VALUES ?x { :n198 } ?x (:knows/:knows)* ?v }", {"n198 n198"}},
      // A joined node outside the graph has no zero-length match...
      {"SELECT ?x ?v { VALUES ?x { :nowhere } ?x :knows* ?v }", {}},
      {"SELECT ?x ?v { VALUES ?v { :nowhere } ?x :knows? ?v }", {}},
      {"SELECT ?x ?y { VALUES (?x ?y) { (:nowhere :nowhere) } ?x :knows* ?y }", {}},
      {"SELECT ?x ?y { VALUES ?x { :nowhere :n199 } ?x :knows* ?y }", {"n199 n199"}},
      // ...except with a constant end, which matches itself, and under
      // EXISTS, whose pattern takes the row's values as constants.
      {"SELECT ?x { VALUES ?x { :nowhere } ?x :knows* :nowhere }", {"nowhere"}},
      {"SELECT ?x { VALUES ?x { :nowhere } FILTER EXISTS { ?x :knows* ?x } }", {"nowhere"}},
      // Joins nested in unions and groups see the joined value too.
      {"SELECT ?x ?y { VALUES ?x { :nowhere :n198 } { ?x :knows* ?y } UNION { ?x :knows* ?y } }",
       {"n198 n198", "n198 n198", "n198 n199", "n198 n199"}},
      {"SELECT ?x ?y { VALUES ?x { :nowhere :n198 } { ?x :knows ?z . ?x :knows* ?y } }",
       {"n198 n198", "n198 n199"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.query);
    EXPECT_EQ(run(store, c.query), c.expected);
  }
}

TEST(BoundPaths, PreBoundNodesKeepTheirZeroLengthMatch) {
  MemoryStore store = chain();
  EXPECT_EQ(run(store, "SELECT ?this ?v { ?this :knows* ?v }", "this", x("nowhere")),
            (Rows{"nowhere nowhere"}));
  EXPECT_EQ(run(store, "SELECT ?this ?v { ?this :knows* ?v }", "this", x("n198")),
            (Rows{"n198 n198", "n198 n199"}));
}

TEST(BoundPaths, LimitOverALargeUnionJoinedToAPatternReadsLittle) {
  MemoryStore store = chain();
  // Hashing the right side whole would pass the row limit of 50.
  auto query = parse_query(
      "PREFIX : <http://x/> SELECT * { { ?a :knows ?b } UNION { ?b :knows ?a } "
      "?b :knows ?c } LIMIT 3");
  ASSERT_TRUE(query.ok());
  EvaluatorOptions options;
  options.set_row_limit(50);
  auto prepared = PreparedQuery::prepare(std::move(*query), options);
  auto results = prepared->execute(store);
  ASSERT_TRUE(results.ok());
  int rows = 0;
  while (true) {
    auto s = results->next_solution();
    ASSERT_TRUE(s.ok()) << s.error().message;
    if (!*s) break;
    ++rows;
  }
  EXPECT_EQ(rows, 3);
}

TEST(BoundPaths, ClosuresWithBothEndsFixedAnswerAsTheWholeClosure) {
  // The chain plus a cycle a -> b -> c -> a, a branch c -> d, and a self loop on e.
  MemoryStore store = chain();
  for (auto [s, o] : {std::pair{"a", "b"}, {"b", "c"}, {"c", "a"}, {"c", "d"}, {"e", "e"}})
    store.add(x(s), x("knows"), x(o));
  store.add(x("n5"), x("type"), x("C1"));
  store.add(x("C1"), x("sub"), x("C2"));
  store.add(x("C2"), x("sub"), x("C3"));
  const std::pair<const char*, const char*> cases[] = {
      {"ASK { :n0 :knows+ :n199 }", "true"},
      {"ASK { :n199 :knows+ :n0 }", "false"},
      {"ASK { :n3 :knows+ :n3 }", "false"},  // no cycle through n3
      {"ASK { :n3 :knows* :n3 }", "true"},
      {"ASK { :a :knows+ :a }", "true"},
      {"ASK { :b :knows+ :d }", "true"},
      {"ASK { :d :knows* :a }", "false"},
      {"ASK { :e :knows+ :e }", "true"},
      {"ASK { :nowhere :knows* :nowhere }", "true"},
      {"ASK { :nowhere :knows+ :nowhere }", "false"},
      {"ASK { :n0 ^:knows+ :n0 }", "false"},
      {"ASK { :n9 ^:knows+ :n2 }", "true"},
      {"ASK { :n0 (:knows/:knows)+ :n3 }", "false"},
      {"ASK { :n0 (:knows/:knows)+ :n4 }", "true"},
      {"ASK { :n0 (:knows|^:knows)* :a }", "false"},
      {"ASK { :n5 :type/:sub* :C3 }", "true"},
      {"ASK { :n5 :type/:sub* :C1 }", "true"},
      {"ASK { :n5 :type/:sub+ :C1 }", "false"},
      {"ASK { :n6 :type/:sub* :C1 }", "false"},
  };
  for (const auto& [query, expected] : cases) {
    SCOPED_TRACE(query);
    EXPECT_EQ(run(store, query), Rows{expected});
  }
  EXPECT_EQ(run(store, "SELECT ?x { VALUES ?x { :n0 :n150 :n199 :a } ?x :knows+ :n199 }"),
            (Rows{"n0", "n150"}));
  EXPECT_EQ(run(store, "SELECT ?x { ?x :email \"e197\" . ?x :knows* :n199 }"), (Rows{"n197"}));
}

TEST(BoundPaths, ClosureWithBothEndsFixedStopsWhereTheEndsMeet) {
  MemoryStore store = chain();
  CountingDataset counting(store);
  // Walking n0's whole closure reads 199 knows quads; n1 is one step away.
  EXPECT_EQ(run(counting, "ASK { :n0 :knows+ :n1 }"), Rows{"true"});
  EXPECT_LT(counting.visited, 10u);
  counting.visited = 0;
  EXPECT_EQ(run(counting, "ASK { :n100 :knows* :n103 }"), Rows{"true"});
  EXPECT_LT(counting.visited, 10u);
}

TEST(BoundPaths, SelectiveLeftSideIsCarriedIntoALargeOptionalOrUnion) {
  // 2000 people with a tag; 1500 of them tagged "t", each knowing two
  // others; 30000 further knows triples between untagged nodes.
  MemoryStore store;
  for (int i = 0; i < 2000; ++i) {
    Term p = x("p" + std::to_string(i));
    store.add(p, x("tag"), Term::literal(i < 1500 ? "t" : "u"));
    store.add(p, x("knows"), x("p" + std::to_string((i + 1) % 2000)));
    store.add(p, x("knows"), x("p" + std::to_string((i + 7) % 2000)));
  }
  for (int i = 0; i < 30000; ++i)
    store.add(x("q" + std::to_string(i)), x("knows"), x("q" + std::to_string(i + 1)));
  struct Case {
    const char* query;
    std::size_t rows;
  };
  const Case cases[] = {
      {"SELECT * { ?x :tag \"t\" OPTIONAL { ?x :knows ?y } }", 3000},
      {"SELECT * { ?x :tag \"t\" { ?x :knows ?y } UNION { ?y :knows ?x } }", 6000},
      {"SELECT * { ?x :tag \"t\" . ?x :knows? ?y }", 4500},
      {"SELECT * { { ?x :knows? ?y } { ?x :tag \"u\" } }", 1500},
      // Nested one level deeper: in an OPTIONAL, a group, a UNION branch.
      {"SELECT * { ?x :tag \"t\" OPTIONAL { ?x :knows ?y OPTIONAL { ?y :knows ?z } } }", 6000},
      {"SELECT * { ?x :tag \"t\" { ?x :knows ?y OPTIONAL { ?y :knows ?z } } }", 6000},
      {"SELECT * { ?x :tag \"t\" { ?x :knows ?y OPTIONAL { ?y :knows ?z } } UNION { ?y :knows ?x } }",
       9000},
      // With a FILTER in the nested OPTIONAL or group, naming its own
      // variables or the one its required side binds.
      {"SELECT * { ?x :tag \"t\" OPTIONAL { ?x :knows ?y OPTIONAL { ?y :knows ?z FILTER(?z != :q0) } } }",
       6000},
      {"SELECT * { ?x :tag \"t\" OPTIONAL { ?x :knows ?y OPTIONAL { ?y :knows ?z FILTER(?z != ?x) } } }",
       6000},
      {"SELECT * { ?x :tag \"t\" OPTIONAL { ?x :knows ?y { ?y :knows ?z FILTER(?z != :q0) } } }", 6000},
      {"SELECT * { ?x :tag \"t\" . ?x :knows ?y { ?y :knows ?z FILTER(?z != :q0) } }", 6000},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.query);
    CountingDataset counting(store);
    auto query = parse_query(std::string("PREFIX : <http://x/> ") + c.query);
    ASSERT_TRUE(query.ok());
    auto prepared = PreparedQuery::prepare(std::move(*query));
    auto results = prepared->execute(counting);
    ASSERT_TRUE(results.ok());
    std::size_t rows = 0;
    while (true) {
      auto s = results->next_solution();
      ASSERT_TRUE(s.ok()) << s.error().message;
      if (!*s) break;
      ++rows;
    }
    EXPECT_EQ(rows, c.rows);
    // Evaluating the knows side whole reads its 34000 quads.
    EXPECT_LT(counting.visited, 20000u);
  }
}

TEST(BoundPaths, SequencePathReadsNoMoreThanItsJoin) {
  // Walking the path from every node of the graph reads each quad again.
  MemoryStore store;
  for (int i = 0; i < 3000; ++i) {
    store.add(x("p" + std::to_string(i)), x("knows"), x("p" + std::to_string((i * 7 + 1) % 3000)));
    store.add(x("p" + std::to_string(i)), x("name"), Term::literal("n" + std::to_string(i)));
  }
  auto reads = [&](const char* text) {
    CountingDataset counting(store);
    EXPECT_EQ(run(counting, text), Rows{"3000"});
    return counting.visited;
  };
  const std::size_t join = reads("SELECT (COUNT(*) AS ?n) { ?x :knows ?m . ?m :knows ?y }");
  EXPECT_LE(reads("SELECT (COUNT(*) AS ?n) { ?x :knows/:knows ?y }"), join);
}

}  // namespace
}  // namespace vezuzo::sparql
