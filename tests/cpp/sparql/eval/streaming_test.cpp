// Results computed while they are read: cross products far beyond the row
// limit stream where no step must hold them, LIMIT and ASK stop reading,
// and a step that fails part-way surfaces from next_*.
#include <gtest/gtest.h>

#include <string>

#include "sparql/eval/evaluator.h"
#include "sparql/eval/store/memory_store.h"
#include "sparql/eval/functions/term_compare.h"
#include "sparql/parser/query_parser.h"
#include "support/counting_dataset.h"

namespace vezuzo::sparql {
namespace {

using vezuzo::testing::CountingDataset;

using rdf::Term;

constexpr const char* kPrefix = "PREFIX : <http://x/> ";
constexpr std::size_t kRowLimit = 50;
constexpr int kSubjects = 30;  // 900 pairs, far past the row limit

Term x(const std::string& local) { return Term::iri("http://x/" + local); }

MemoryStore chain() {
  MemoryStore store;
  for (int i = 0; i < kSubjects; ++i) {
    store.add(x("s" + std::to_string(i)), x("p"), x("o" + std::to_string(i)));
    store.add(x("s" + std::to_string(i)), x("p"), x("o" + std::to_string(i)), x("g"));
  }
  store.add(x("s0"), x("q"), x("o0"));
  return store;
}

// The query prepared with the small row limit and <f:count>, which counts
// its calls and is true.
PreparedQuery prepare(const std::string& text, int* calls = nullptr) {
  auto query = parse_query(kPrefix + text);
  EXPECT_TRUE(query.ok()) << (query.ok() ? "" : query.error().message);
  EvaluatorOptions options;
  options.set_row_limit(kRowLimit);
  options.register_function("f:count", [calls](std::span<const Term>) -> std::optional<Term> {
    if (calls) ++*calls;
    return xsd_literal("true", "boolean");
  });
  auto prepared = PreparedQuery::prepare(query.ok() ? std::move(*query) : Query{}, options);
  EXPECT_TRUE(prepared.ok());
  return std::move(*prepared);
}

// Reads everything: the number of results, or the first error's text.
struct Drained {
  std::size_t count = 0;
  std::string error;
};

Drained drain(QueryResults& results) {
  Drained out;
  while (true) {
    if (results.kind() == ResultKind::Graph) {
      auto t = results.next_triple();
      if (!t.ok()) return out.error = t.error().message, out;
      if (!*t) return out;
    } else {
      auto s = results.next_solution();
      if (!s.ok()) return out.error = s.error().message, out;
      if (!*s) return out;
    }
    ++out.count;
  }
}

TEST(Streaming, CrossProductsPastTheRowLimitStreamThroughEveryOperator) {
  struct Case {
    const char* where;    // the pattern, read whole and with LIMIT 5
    std::size_t total;    // solutions when read whole; 0: a step must fail
  };
  const Case cases[] = {
      {"{ ?a :p ?b . ?c :p ?d }", 900},
      {"{ { ?a :p ?b } { ?c :p ?d } }", 900},                             // seeded join
      {"{ ?a :p ?b { ?c :p ?d FILTER(?d != :zz) } }", 900},              // hashed join
      {"{ ?a :p ?b OPTIONAL { ?c :p ?d } }", 900},
      {"{ ?a :p ?b OPTIONAL { { ?c :p ?d FILTER(?d != :zz) } } }", 900},
      // A side sharing no variable, too large to keep: read under each left row.
      {"{ ?a :q ?b { ?c :p ?d . ?e :p ?f } }", 900},
      {"{ ?a :p ?b { ?c :p ?d . ?e :p ?f } }", 27000},
      {"{ ?a :p ?b LATERAL { ?c :p ?d } }", 900},
      {"{ { ?a :p ?b . ?c :p ?d } UNION { ?a :p ?b . ?c :p ?d } }", 1800},
      {"{ ?a :p ?b . ?c :p ?d MINUS { ?a :q ?e } }", 870},
      {"{ ?a :p ?b . ?c :p ?d FILTER(?a != ?c) BIND(STR(?a) AS ?t) }", 870},
      {"{ ?a :p ?b . ?c :p/^:p ?e }", 900},                               // path under each row
      {"{ ?a (:p|^:p)* ?e }", 120},                                       // one start at a time
      {"{ ?a :p ?b VALUES ?v { 1 2 } ?c :p ?d }", 1800},
      {"{ { SELECT ?a ?c { ?a :p ?b . ?c :p ?d } } }", 900},
      {"{ GRAPH ?g { ?a :p ?b } ?c :p ?d }", 900},
      {"{ ?a :p ?b . ?c :p ?d } ORDER BY DESC(?a) ?c", 0},                // sorting holds all
  };
  MemoryStore store = chain();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.where);
    PreparedQuery whole = prepare(std::string("SELECT * ") + c.where);
    auto results = whole.execute(store);
    ASSERT_TRUE(results.ok()) << results.error().message;
    Drained all = drain(*results);
    if (c.total > 0) {
      EXPECT_EQ(all.error, "");
      EXPECT_EQ(all.count, c.total);
    } else {
      EXPECT_NE(all.error.find("more than 50 rows"), std::string::npos) << all.error;
    }

    PreparedQuery limited = prepare(std::string("SELECT * ") + c.where + " LIMIT 5");
    auto five = limited.execute(store);
    ASSERT_TRUE(five.ok()) << five.error().message;
    Drained some = drain(*five);
    EXPECT_EQ(some.error, "");
    EXPECT_EQ(some.count, 5u);
  }
}

TEST(Streaming, OrderByUnderLimitKeepsOnlyTheRowsItHandsOut) {
  MemoryStore store = chain();
  PreparedQuery query = prepare(
      "SELECT ?a ?c { ?a :p ?b . ?c :p ?d } ORDER BY DESC(?a) ?c OFFSET 1 LIMIT 3");
  auto results = query.execute(store);
  ASSERT_TRUE(results.ok());
  std::vector<std::string> rows;
  while (true) {
    auto s = results->next_solution();
    ASSERT_TRUE(s.ok()) << s.error().message;
    if (!*s) break;
    rows.push_back(std::string((*(**s)[0]).value().substr(9)) + " " +
                   std::string((*(**s)[1]).value().substr(9)));
  }
  // Descending subjects as text: s9 first; then ?c ascending as the tie-break.
  EXPECT_EQ(rows, (std::vector<std::string>{"s9 s1", "s9 s10", "s9 s11"}));
}

TEST(Streaming, LimitAskAndFirstResultsReadOnlyWhatTheyNeed) {
  MemoryStore store = chain();
  struct Case {
    const char* text;
    int most_calls;  // calls of <f:count> before the first result is in hand
  };
  const Case cases[] = {
      {"ASK { ?a :p ?b . ?c :p ?d FILTER(<f:count>(?a)) }", 1},
      {"SELECT * { ?a :p ?b . ?c :p ?d FILTER(<f:count>(?a)) } LIMIT 1", 1},
      {"SELECT * { ?a :p ?b OPTIONAL { ?c :p ?d } BIND(<f:count>(?c) AS ?e) }", 1},
      {"SELECT * { { ?a :p ?b FILTER(<f:count>(?a)) } UNION { ?c :p ?d FILTER(<f:count>(?c)) } }", 1},
      {"CONSTRUCT { ?a :r ?e } { ?a :p ?b . ?c :p ?d BIND(<f:count>(?c) AS ?e) }", 1},
      {"DESCRIBE ?c { ?a :p ?b . ?c :p ?d FILTER(<f:count>(?c)) }", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    int calls = 0;
    PreparedQuery query = prepare(c.text, &calls);
    auto results = query.execute(store);
    ASSERT_TRUE(results.ok()) << results.error().message;
    if (results->kind() == ResultKind::Boolean) {
      EXPECT_TRUE(results->boolean());
    } else if (results->kind() == ResultKind::Graph) {
      auto t = results->next_triple();
      ASSERT_TRUE(t.ok() && *t);
    } else {
      auto s = results->next_solution();
      ASSERT_TRUE(s.ok() && *s);
    }
    EXPECT_LE(calls, c.most_calls);
  }
}

TEST(Streaming, FilterTestsRowsAsSoonAsItsVariablesAreBound) {
  MemoryStore store = chain();
  struct Case {
    const char* text;
    std::size_t rows;
    int calls;  // of <f:count>, run to the end
  };
  const Case cases[] = {
      // 30 rows, one with ?a = :s7: the BIND runs once.
      {"SELECT * { ?a :p ?b BIND(<f:count>(?a) AS ?e) FILTER(?a = :s7) }", 1, 1},
      {"SELECT * { ?a :p ?b BIND(<f:count>(?a) AS ?e) BIND(1 AS ?f) FILTER(?a = :s7 && ?e) }", 1, 1},
      // Within a pattern: ?a's 30 rows are tested before the 30 ?c rows join each.
      {"SELECT * { ?a :p ?b . ?c :p ?d FILTER(<f:count>(?a) && ?a = :s3) }", 30, 30},
      {"SELECT * { ?a :p ?b . ?c :p ?d FILTER(<f:count>(?a) && ?a = :s3 && ?c = :s4) }", 1, 30},
      {"SELECT * { ?a :p ?b . ?c :p ?d FILTER(<f:count>(?a) && ?a = :s3 && ?nope) }", 0, 30},
      {"SELECT * { ?a :p ?b . ?c :p ?d FILTER(<f:count>(?a) && BOUND(?d) && ?a = :s3) }", 30, 30},
      {"SELECT * { ?a :p ?b . ?c :p ?d FILTER(<f:count>(?a, ?d) && ?a = :s3) }", 30, 30},
      {"SELECT * { ?a :p ?b . ?c :p ?d FILTER(<f:count>(?a, ?d)) }", 900, 900},
      {"SELECT * { ?a :p ?b . ?c :p ?d FILTER(<f:count>(?a) && ?a = :s3 && "
       "NOT EXISTS { ?c :q ?d }) }", 29, 30},
      // Conditions reading a BIND (also through BOUND or EXISTS) wait for it.
      {"SELECT * { ?a :p ?b BIND(<f:count>(?a) AS ?e) FILTER(BOUND(?e)) }", 30, 30},
      {"SELECT * { ?a :p ?b BIND(<f:count>(?a) AS ?e) FILTER(EXISTS { ?a :q ?e }) }", 0, 30},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    int calls = 0;
    PreparedQuery query = prepare(c.text, &calls);
    auto results = query.execute(store);
    ASSERT_TRUE(results.ok()) << results.error().message;
    Drained d = drain(*results);
    EXPECT_EQ(d.error, "");
    EXPECT_EQ(d.count, c.rows);
    EXPECT_EQ(calls, c.calls);
  }
}

TEST(Streaming, GraphResultsComeFromStreamedSolutionsEachTripleOnce) {
  MemoryStore store = chain();
  // 27,000 solutions, 900 distinct triples: only the triples are held.
  PreparedQuery construct = prepare("CONSTRUCT { ?a :r ?c } { ?a :p ?b . ?c :p ?d . ?e :p ?f }");
  auto triples = construct.execute(store);
  ASSERT_TRUE(triples.ok());
  Drained all = drain(*triples);
  EXPECT_EQ(all.error, "");
  EXPECT_EQ(all.count, 900u);

  PreparedQuery describe = prepare("DESCRIBE ?a ?c { ?a :p ?b . ?c :p ?d }");
  auto described = describe.execute(store);
  ASSERT_TRUE(described.ok());
  all = drain(*described);
  EXPECT_EQ(all.error, "");
  EXPECT_EQ(all.count, std::size_t(kSubjects) + 1);
}

TEST(Streaming, PatternMatchesAreReadInChunksResumedWhereTheyStopped) {
  constexpr int kMany = 5000;
  MemoryStore store;
  for (int i = 0; i < kMany; ++i) {
    Term s = x("m" + std::to_string(i));
    // Every seventh subject points at itself; every one is also in two named graphs.
    store.add(s, x("p"), i % 7 == 0 ? s : x("v" + std::to_string(i)));
    store.add(s, x("p"), x("w"), x("g1"));
    store.add(s, x("p"), x("w"), x("g2"));
  }
  struct Case {
    const char* text;
    std::size_t solutions;
  };
  const Case cases[] = {
      {"SELECT DISTINCT ?s ?o { ?s :p ?o }", kMany},
      {"SELECT DISTINCT ?s { ?s :p ?s }", (kMany + 6) / 7},
      {"SELECT ?s ?o FROM :g1 FROM :g2 { ?s :p ?o }", 2 * kMany},
      {"SELECT DISTINCT ?s FROM :g1 FROM :g2 { ?s :p ?o }", kMany},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    CountingDataset counting(store);
    auto query = parse_query(std::string(kPrefix) + c.text);
    ASSERT_TRUE(query.ok());
    auto prepared = PreparedQuery::prepare(std::move(*query));  // default row limit
    auto results = prepared->execute(counting);
    ASSERT_TRUE(results.ok());
    Drained all = drain(*results);
    EXPECT_EQ(all.error, "");
    EXPECT_EQ(all.count, c.solutions);
    // Passing over earlier chunks costs a few scans, not one per chunk.
    EXPECT_LE(counting.visited, 4u * 2 * kMany);
  }

  CountingDataset counting(store);
  auto query = parse_query(std::string(kPrefix) + "SELECT * { ?s :p ?o } LIMIT 5");
  ASSERT_TRUE(query.ok());
  auto prepared = PreparedQuery::prepare(std::move(*query));
  auto results = prepared->execute(counting);
  ASSERT_TRUE(results.ok());
  EXPECT_EQ(drain(*results).count, 5u);
  EXPECT_LE(counting.visited, 64u);  // the first chunk only
}

TEST(Streaming, AFailurePartWayIsAnErrorFromNextAndStays) {
  MemoryStore store = chain();
  // The second branch sorts a cross product past the row limit: the first
  // branch's rows come out before it fails.
  const char* where =
      "{ { ?a :p ?b } UNION { SELECT * { ?c :p ?d . ?e :p ?f } ORDER BY ?c } }";
  for (const std::string form : {"SELECT * ", "CONSTRUCT { ?a :r ?b . ?c :r ?e } "}) {
    SCOPED_TRACE(form);
    PreparedQuery query = prepare(form + where);
    auto results = query.execute(store);
    ASSERT_TRUE(results.ok()) << results.error().message;
    Drained first = drain(*results);
    EXPECT_EQ(first.count, std::size_t(kSubjects));
    EXPECT_NE(first.error.find("more than 50 rows at one step"), std::string::npos) << first.error;
    Drained again = drain(*results);
    EXPECT_EQ(again.count, 0u);
    EXPECT_EQ(again.error, first.error);
  }
}

}  // namespace
}  // namespace vezuzo::sparql
