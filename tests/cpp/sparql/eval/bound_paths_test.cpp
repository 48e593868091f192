// Closure paths whose ends are bound by an earlier pattern, a join or VALUES
// are walked from those ends, never from every node of the graph.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "sparql/eval/evaluator.h"
#include "sparql/eval/store/memory_store.h"
#include "sparql/parser/query_parser.h"

namespace vezuzo::sparql {
namespace {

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

}  // namespace
}  // namespace vezuzo::sparql
