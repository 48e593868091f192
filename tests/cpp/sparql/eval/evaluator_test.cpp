#include "sparql/eval/evaluator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "sparql/eval/store/memory_store.h"
#include "sparql/eval/functions/term_compare.h"
#include "sparql/parser/query_parser.h"

namespace vezuzo::sparql {
namespace {

using rdf::Term;

constexpr const char* kPrefix = "PREFIX : <http://x/> PREFIX xsd: <http://www.w3.org/2001/XMLSchema#> ";

Term x(const char* local) { return Term::iri(std::string("http://x/") + local); }
Term xsd_int(const char* v) { return xsd_literal(v, "integer"); }

// Short texts: :local for IRIs under http://x/, bare digits for integers.
std::string show(const Term& t) {
  if (t.is_iri() && t.value().starts_with("http://x/")) return ":" + std::string(t.value().substr(9));
  if (t.is_literal() && t.datatype_iri() == "http://www.w3.org/2001/XMLSchema#integer")
    return std::string(t.value());
  if (t.is_blank()) return "_";
  return t.to_ntriples();
}

MemoryStore people() {
  MemoryStore store;
  Term knows = x("knows"), age = x("age"), name = x("name");
  store.add(x("a"), knows, x("b"));
  store.add(x("b"), knows, x("c"));
  store.add(x("c"), knows, x("a"));  // a cycle
  store.add(x("c"), knows, x("d"));
  store.add(x("a"), name, Term::literal("Alice"));
  store.add(x("b"), name, Term::lang_literal("Bob", "en"));
  store.add(x("a"), age, xsd_int("30"));
  store.add(x("b"), age, xsd_int("25"));
  store.add(x("c"), age, xsd_int("41"));
  store.add(x("d"), x("p"), x("e"), x("g1"));
  store.add(x("e"), x("p"), x("f"), x("g2"));
  return store;
}

// Rows as sorted texts "?v=term ..." for order-free comparison.
std::vector<std::string> run(EvalDataset& store, const std::string& text, bool keep_order = false) {
  auto query = parse_query(kPrefix + text);
  EXPECT_TRUE(query.ok()) << (query.ok() ? "" : query.error().message);
  if (!query.ok()) return {"parse error"};
  auto prepared = PreparedQuery::prepare(std::move(*query));
  auto results = prepared->execute(store);
  if (!results.ok()) return {"error: " + results.error().message};
  std::vector<std::string> out;
  if (results->kind() == ResultKind::Boolean) return {results->boolean() ? "true" : "false"};
  if (results->kind() == ResultKind::Graph) {
    while (auto t = results->next_triple()) {
      if (!*t) break;
      out.push_back(show((*t)->subject) + " " + show((*t)->predicate) + " " + show((*t)->object));
    }
  } else {
    while (true) {
      auto s = results->next_solution();
      if (!s.ok()) return {"error: " + s.error().message};
      if (!*s) break;
      std::string row;
      for (std::size_t i = 0; i < results->variables().size(); ++i) {
        if (!(**s)[i]) continue;
        if (!row.empty()) row += ' ';
        row += results->variables()[i].name + "=" + show(*(**s)[i]);
      }
      out.push_back(row);
    }
  }
  if (!keep_order) std::sort(out.begin(), out.end());
  return out;
}

struct Case {
  const char* query;
  std::vector<std::string> expected;  // sorted, unless the query orders
};

void check(const std::vector<Case>& cases, bool keep_order = false) {
  for (const auto& c : cases) {
    SCOPED_TRACE(c.query);
    MemoryStore store = people();
    EXPECT_EQ(run(store, c.query, keep_order), c.expected);
  }
}

TEST(Evaluator, MatchesPatternsJoinsAndOptionals) {
  check({
      {"SELECT ?s WHERE { ?s :knows :a }", {"s=:c"}},
      {"SELECT ?s ?n ?g WHERE { ?s :knows ?o . ?o :knows ?p . ?s :name ?n . ?s :age ?g }",
       {"s=:a n=\"Alice\" g=30", "s=:b n=\"Bob\"@en g=25", "s=:b n=\"Bob\"@en g=25"}},
      {"SELECT ?s ?n WHERE { ?s :age ?a OPTIONAL { ?s :name ?n } }",
       {"s=:a n=\"Alice\"", "s=:b n=\"Bob\"@en", "s=:c"}},
      {"SELECT ?s WHERE { ?s :age ?a OPTIONAL { ?s :name ?n } FILTER(!BOUND(?n)) }", {"s=:c"}},
      {"SELECT ?s ?a WHERE { ?s :age ?a OPTIONAL { ?s :name ?n FILTER(?a > 26) } FILTER(BOUND(?n)) }",
       {"s=:a a=30"}},
      {"SELECT ?s WHERE { { ?s :name ?n } UNION { ?s :knows :d } }", {"s=:a", "s=:b", "s=:c"}},
      {"SELECT ?s WHERE { ?s :age ?a MINUS { ?s :name ?n } }", {"s=:c"}},
      {"SELECT ?s WHERE { ?s :age ?a MINUS { ?x :name ?n } }", {"s=:a", "s=:b", "s=:c"}},
      {"SELECT ?s WHERE { ?s :age ?a FILTER NOT EXISTS { ?s :knows :d } }", {"s=:a", "s=:b"}},
      {"SELECT ?s WHERE { ?s :age ?a FILTER EXISTS { ?s :knows ?o . ?o :knows :a } }", {"s=:b"}},
      {"SELECT ?s ?d WHERE { ?s :age ?a BIND(?a * 2 AS ?d) FILTER(?d < 60) }", {"s=:b d=50"}},
      {"SELECT ?s ?v WHERE { VALUES ?v { 25 30 } ?s :age ?v }", {"s=:a v=30", "s=:b v=25"}},
      {"SELECT * WHERE { ?s :knows ?o . FILTER(?o IN (:a, :d)) }", {"s=:c o=:a", "s=:c o=:d"}},
      // Joins whose right side runs once per left row must equal plain joins.
      {"SELECT ?s ?x WHERE { ?s :age 30 { ?s :name ?x } UNION { ?s :knows ?x } }",
       {"s=:a x=\"Alice\"", "s=:a x=:b"}},
      {"SELECT ?s ?x WHERE { ?s :age 41 OPTIONAL { ?s :knows ?x FILTER(?x != :a) } }", {"s=:c x=:d"}},
      {"SELECT ?v WHERE { VALUES ?v { :zz } ?v :knows? ?v }", {}},
  });
}

// An OPTIONAL inside another, a group or a UNION branch gives the same rows
// whether it is evaluated alone or under the outer row, including when its
// optional side meets the outer row through a variable it may leave unbound.
TEST(Evaluator, NestedOptionalsKeepJoinSemantics) {
  check({
      {"SELECT ?s ?o ?n WHERE { ?s :age ?a OPTIONAL { ?s :knows ?o OPTIONAL { ?o :name ?n } } }",
       {"s=:a o=:b n=\"Bob\"@en", "s=:b o=:c", "s=:c o=:a n=\"Alice\"", "s=:c o=:d"}},
      {"SELECT ?s ?o ?n WHERE { ?s :age ?a { ?s :knows ?o OPTIONAL { ?o :name ?n } } }",
       {"s=:a o=:b n=\"Bob\"@en", "s=:b o=:c", "s=:c o=:a n=\"Alice\"", "s=:c o=:d"}},
      // ?a of the innermost side is the outer row's, not bound by ?s :knows ?o.
      {"SELECT ?s ?o WHERE { ?s :age ?a OPTIONAL { ?s :knows ?o OPTIONAL { ?o :age ?a } } }",
       {"s=:a", "s=:b", "s=:c o=:d"}},
      {"SELECT ?s ?o WHERE { ?s :age ?a { ?s :knows ?o OPTIONAL { ?o :age ?a } } }", {"s=:c o=:d"}},
      {"SELECT ?s ?o WHERE { ?s :age ?a { { ?s :knows ?o OPTIONAL { ?o :age ?a } } UNION "
       "{ ?o :knows ?s } } }",
       {"s=:a o=:c", "s=:b o=:a", "s=:c o=:b", "s=:c o=:d"}},
      {"SELECT ?s ?o WHERE { ?s :age ?a OPTIONAL { ?s :knows ?o OPTIONAL { ?o :age ?b } "
       "FILTER(!BOUND(?b) || ?b < ?a) } }",
       {"s=:a o=:b", "s=:b", "s=:c o=:a", "s=:c o=:d"}},
  });
}

// A FILTER inside an OPTIONAL's side, in a nested OPTIONAL's group or a
// group of its own, gives the rows of the same side evaluated alone (the
// reference: each group wrapped in SELECT *, which is never evaluated under
// the outer row), whether or not it names the outer row's variables, ones
// nothing binds, or EXISTS patterns.
TEST(Evaluator, FiltersInNestedGroupsAnswerAsWhenEvaluatedAlone) {
  const std::string outer = "SELECT * WHERE { ?s :age ?a ";
  const std::string outer_n = "SELECT * WHERE { ?s :age ?a OPTIONAL { ?s :name ?n } ";
  struct Pair {
    std::string query, reference;
  };
  auto nested = [](const std::string& head, const std::string& filter) {
    return Pair{head + "OPTIONAL { ?s :knows ?o OPTIONAL { ?o :age ?b FILTER(" + filter + ") } } }",
                head + "OPTIONAL { { SELECT * { ?s :knows ?o OPTIONAL { { SELECT * { ?o :age ?b } } "
                       "FILTER(" + filter + ") } } } } }"};
  };
  auto grouped = [](const std::string& head, const std::string& filter) {
    return Pair{head + "OPTIONAL { ?s :knows ?o { ?o :age ?b FILTER(" + filter + ") } } }",
                head + "OPTIONAL { { SELECT * { ?s :knows ?o { SELECT * { ?o :age ?b FILTER(" +
                    filter + ") } } } } } }"};
  };
  const std::vector<std::string> filters = {
      "?b > 26",                                   // the group's own variables
      "?o != ?s && ?b > 20",                       // and the one its required side binds
      "?b < ?a",                                   // the outer row's, unbound inside
      "!BOUND(?a)",
      "!BOUND(?n)",                                // one the outer row may bind
      "COALESCE(?zz, ?b) > 26",                    // one nothing binds
      "EXISTS { ?o :name ?m }",
      "NOT EXISTS { ?o :knows ?x . ?x :age ?a }",  // EXISTS naming the outer row's
      "EXISTS { ?s :knows ?o }",
  };
  std::vector<Pair> cases;
  for (const auto& f : filters) {
    for (const auto& head : {outer, outer_n}) {
      cases.push_back(nested(head, f));
      cases.push_back(grouped(head, f));
    }
  }
  // Three levels deep; an outer variable the required side binds again; an
  // OPTIONAL's own condition naming the outer row.
  cases.push_back({outer + "OPTIONAL { ?s :knows ?o OPTIONAL { ?o :knows ?p OPTIONAL { ?p :age ?b "
                           "FILTER(?b > 26 && ?p != ?s) } } } }",
                   outer + "OPTIONAL { { SELECT * { ?s :knows ?o OPTIONAL { { SELECT * { ?o :knows ?p "
                           "OPTIONAL { { SELECT * { ?p :age ?b } } FILTER(?b > 26 && ?p != ?s) } } } "
                           "} } } } }"});
  cases.push_back({outer + "OPTIONAL { ?s :knows ?o OPTIONAL { ?o :knows ?p OPTIONAL { ?p :age ?b "
                           "FILTER(?b < ?a || !BOUND(?o)) } } } }",
                   outer + "OPTIONAL { { SELECT * { ?s :knows ?o OPTIONAL { { SELECT * { ?o :knows ?p "
                           "OPTIONAL { { SELECT * { ?p :age ?b } } FILTER(?b < ?a || !BOUND(?o)) } } } "
                           "} } } } }"});
  cases.push_back({outer + "OPTIONAL { ?x :age ?a . ?x :knows ?o OPTIONAL { ?o :age ?b "
                           "FILTER(?b < ?a) } } }",
                   outer + "OPTIONAL { { SELECT * { ?x :age ?a . ?x :knows ?o OPTIONAL { "
                           "{ SELECT * { ?o :age ?b } } FILTER(?b < ?a) } } } } }"});
  cases.push_back({outer + "OPTIONAL { ?s :knows ?o OPTIONAL { ?o :age ?b } FILTER(?b < ?a) } }",
                   outer + "OPTIONAL { { SELECT * { ?s :knows ?o OPTIONAL { { SELECT * { ?o :age ?b } "
                           "} } } } FILTER(?b < ?a) } }"});
  cases.push_back({outer_n + "OPTIONAL { ?s :knows ?o OPTIONAL { ?o :name ?m FILTER(?m != ?n) } } }",
                   outer_n + "OPTIONAL { { SELECT * { ?s :knows ?o OPTIONAL { { SELECT * { ?o :name "
                             "?m } } FILTER(?m != ?n) } } } } }"});
  MemoryStore store = people();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.query);
    const auto expected = run(store, c.reference);
    ASSERT_FALSE(expected.empty());
    ASSERT_NE(expected.front().substr(0, 6), "error:");
    EXPECT_EQ(run(store, c.query), expected);
  }
}

TEST(Evaluator, FollowsPropertyPathsThroughCycles) {
  check({
      {"SELECT ?o WHERE { :a :knows+ ?o }", {"o=:a", "o=:b", "o=:c", "o=:d"}},
      {"SELECT ?o WHERE { :d :knows* ?o }", {"o=:d"}},
      {"SELECT ?s WHERE { ?s :knows* :b }", {"s=:a", "s=:b", "s=:c"}},
      {"SELECT ?o WHERE { :a :knows/:knows ?o }", {"o=:c"}},
      {"SELECT ?o WHERE { :a ^:knows ?o }", {"o=:c"}},
      {"SELECT ?o WHERE { :a :knows? ?o }", {"o=:a", "o=:b"}},
      {"SELECT ?o WHERE { :a (:knows|:name) ?o }", {"o=\"Alice\"", "o=:b"}},
      {"SELECT ?o WHERE { :a !(:knows|:age) ?o }", {"o=\"Alice\""}},
      {"SELECT ?x WHERE { ?x :knows+ ?x }", {"x=:a", "x=:b", "x=:c"}},
      {"ASK { :zz :knows* :zz }", {"true"}},
  });
}

// Paths of plain steps in sequence keep one row per inner node, show no
// inner node in SELECT * or DESCRIBE, and meet themselves at a shared end.
TEST(Evaluator, SequencePathsAnswerAsTheirJoins) {
  check({
      {"SELECT ?s ?o WHERE { ?s :knows/:knows ?o }",
       {"s=:a o=:c", "s=:b o=:a", "s=:b o=:d", "s=:c o=:b"}},
      {"SELECT * WHERE { ?s ^:knows/:knows ?o }",
       {"s=:a o=:a", "s=:a o=:d", "s=:b o=:b", "s=:c o=:c", "s=:d o=:a", "s=:d o=:d"}},
      {"SELECT * WHERE { ?o ^(:knows/:knows) ?s }",
       {"o=:a s=:b", "o=:b s=:c", "o=:c s=:a", "o=:d s=:b"}},
      {"SELECT ?s WHERE { ?s :knows/:knows/:knows ?s }", {"s=:a", "s=:b", "s=:c"}},
      {"SELECT ?x WHERE { :c :knows/^:knows ?x }", {"x=:c", "x=:c"}},
      {"SELECT DISTINCT ?x WHERE { :c :knows/^:knows ?x }", {"x=:c"}},
      {"SELECT ?n WHERE { [] :knows/:name ?n }", {"n=\"Alice\"", "n=\"Bob\"@en"}},
      {"SELECT ?s WHERE { ?s :knows/:absent ?o }", {}},
      {"SELECT ?s WHERE { ?s :knows/:knows ?o FILTER(?o = :d) }", {"s=:b"}},
      {"DESCRIBE ?o WHERE { :a :knows/:knows ?o }", {":c :age 41", ":c :knows :a", ":c :knows :d"}},
  });
}

TEST(Evaluator, GroupsOrdersAndSlices) {
  check({
      {"SELECT (COUNT(*) AS ?n) WHERE { ?s :knows ?o }", {"n=4"}},
      {"SELECT (COUNT(*) AS ?n) WHERE { ?s :nothing ?o }", {"n=0"}},
      {"SELECT ?s (COUNT(?o) AS ?n) WHERE { ?s :knows ?o } GROUP BY ?s HAVING (COUNT(?o) > 1)",
       {"s=:c n=2"}},
      {"SELECT (SUM(?a) AS ?t) (AVG(?a) AS ?m) (MIN(?a) AS ?lo) (MAX(?a) AS ?hi) WHERE { ?s :age ?a }",
       {"t=96 m=\"32\"^^<http://www.w3.org/2001/XMLSchema#decimal> lo=25 hi=41"}},
      {"SELECT (GROUP_CONCAT(?a; SEPARATOR=\",\") AS ?c) WHERE { SELECT ?a WHERE { ?s :age ?a } ORDER BY ?a }",
       {"c=\"25,30,41\""}},
      {"SELECT (COUNT(DISTINCT ?s) AS ?n) WHERE { ?s :knows ?o }", {"n=3"}},
      {"SELECT (SAMPLE(?a) AS ?x) WHERE { :a :age ?a }", {"x=30"}},
  });
  check({
      {"SELECT ?a WHERE { ?s :age ?a } ORDER BY DESC(?a)", {"a=41", "a=30", "a=25"}},
      {"SELECT ?a WHERE { ?s :age ?a } ORDER BY ?a LIMIT 2 OFFSET 1", {"a=30", "a=41"}},
      {"SELECT DISTINCT ?s WHERE { ?s :knows ?o } ORDER BY ?s", {"s=:a", "s=:b", "s=:c"}},
  }, true);
}

TEST(Evaluator, LanguageTagsDifferingInLetterCaseNameOneTerm) {
  check({
      {"SELECT ?s WHERE { ?s :name \"Bob\"@EN }", {"s=:b"}},
      {"SELECT ?s WHERE { ?s :name ?n FILTER(?n = \"Bob\"@eN) }", {"s=:b"}},
      {"SELECT ?s WHERE { ?s :name ?n FILTER(sameTerm(?n, \"Bob\"@En)) }", {"s=:b"}},
      {"ASK { FILTER(\"x\"@en-GB = \"x\"@EN-gb && sameTerm(\"x\"@en-GB, \"x\"@EN-gb)) }",
       {"true"}},
      {"SELECT ?s WHERE { ?s :name ?n FILTER(?n IN (\"Bob\"@EN)) }", {"s=:b"}},
      {"SELECT (COUNT(DISTINCT ?x) AS ?c) WHERE { VALUES ?x { \"a\"@en \"a\"@EN \"a\"@en-GB } }",
       {"c=2"}},
  });
  check({
      {"SELECT ?x WHERE { VALUES ?x { \"b\"@en \"a\"@FR \"a\"@en } } ORDER BY ?x",
       {"x=\"a\"@en", "x=\"a\"@FR", "x=\"b\"@en"}},
  }, true);
}

// Terms a query computes belong to that run: they never join the store, so
// neither an earlier query's spelling nor its memory outlives it.
TEST(Evaluator, ComputedTermsLiveForTheirRunOnly) {
  MemoryStore store = people();
  const std::string lang_query =
      "SELECT ?r WHERE { BIND(\"a\"@EN-GB AS ?r) FILTER(LANG(?r) = \"EN-GB\") }";
  const std::vector<std::string> own_spelling = {"r=\"a\"@EN-GB"};
  EXPECT_EQ(run(store, lang_query), own_spelling);
  EXPECT_EQ(run(store, "SELECT (\"a\"@en-gb AS ?r) {}"), std::vector<std::string>{"r=\"a\"@en-gb"});
  EXPECT_EQ(run(store, lang_query), own_spelling);
  // A computed term equal to a data term comes back as the data spells it.
  EXPECT_EQ(run(store, "SELECT ?r ?s WHERE { BIND(STRLANG(\"Bob\", \"EN\") AS ?r) ?s :name ?r }"),
            std::vector<std::string>{"r=\"Bob\"@en s=:b"});
  EXPECT_EQ(run(store, "SELECT ?l WHERE { BIND(STRLANG(\"Bob\", \"EN\") AS ?r) BIND(LANG(?r) AS ?l) }"),
            std::vector<std::string>{"l=\"en\""});

  const std::size_t terms = store.term_count();
  const char* minting[] = {
      "SELECT ?s ?r ?b ?u WHERE { ?s ?p ?o BIND(CONCAT(STR(?o), STR(RAND())) AS ?r) "
      "BIND(BNODE() AS ?b) BIND(IRI(CONCAT(\"http://y/\", STRUUID())) AS ?u) }",
      "SELECT * WHERE { OPTIONAL { ?s :absent ?o } }",
      "SELECT ?x WHERE { VALUES ?x { :fresh1 \"fresh\"@de 12345 } }",
      "CONSTRUCT { ?s :n ?m } WHERE { ?s :age ?a BIND(?a * 1000 + RAND() AS ?m) }",
      "ASK { GRAPH :nowhere { ?s ?p ?o } }",
  };
  for (int round = 0; round < 3; ++round)
    for (const char* text : minting) {
      SCOPED_TRACE(text);
      EXPECT_FALSE(run(store, text).empty());
      EXPECT_EQ(store.term_count(), terms);
    }
  // Within one run a computed term keeps one id: joins and DISTINCT still see it once.
  EXPECT_EQ(run(store, "SELECT (COUNT(DISTINCT ?r) AS ?n) WHERE { ?s :knows ?o BIND(CONCAT(\"k\", "
                       "STR(1)) AS ?r) }"),
            std::vector<std::string>{"n=1"});
  EXPECT_EQ(run(store, "SELECT ?s WHERE { BIND(IRI(\"http://z/q\") AS ?x) VALUES ?x { <http://z/q> } "
                       "BIND(:a AS ?s) }"),
            std::vector<std::string>{"s=:a"});
}

TEST(Evaluator, FiltersAboveBindsKeepTheirMeaning) {
  check({
      {"SELECT ?s ?u WHERE { ?s :age ?a BIND(?a * 2 AS ?u) FILTER(?a > 26 && ?u < 70) }",
       {"s=:a u=60"}},
      {"SELECT ?s WHERE { ?s :age ?a BIND(?a / 0 AS ?u) FILTER(!BOUND(?u) && ?a < 30) }", {"s=:b"}},
      {"SELECT ?s WHERE { ?s :age ?a BIND(:a AS ?t) FILTER(EXISTS { ?t :knows ?s }) }", {"s=:b"}},
      {"SELECT ?s WHERE { ?s :age ?a BIND(?a AS ?b) FILTER(?nope > 1 || ?b > 40) }", {"s=:c"}},
      {"SELECT ?s WHERE { ?s :age ?a BIND(?a AS ?b) FILTER(?nope > 1 && ?b > 40) }", {}},
      {"SELECT ?s ?u WHERE { ?s :age ?a BIND(?a + 1 AS ?u) FILTER(?a IN (25, 41)) }",
       {"s=:b u=26", "s=:c u=42"}},
  });
}

// Nested arithmetic keeps each step's type promotion and error.
TEST(Evaluator, NestedArithmeticKeepsTypesAndErrors) {
  const std::string decimal = "^^<http://www.w3.org/2001/XMLSchema#decimal>";
  const std::string dbl = "^^<http://www.w3.org/2001/XMLSchema#double>";
  check({
      {"SELECT ?u WHERE { :b :age ?a BIND((?a + 1) * 2 - ?a / 4 AS ?u) }",
       {"u=\"45.75\"" + decimal}},
      {"SELECT ?u WHERE { :b :age ?a BIND(-(?a - 30) AS ?u) }", {"u=5"}},
      {"SELECT ?u WHERE { :b :age ?a BIND(+(?a * 1.0e0) AS ?u) }", {"u=\"25\"" + dbl}},
      {"SELECT ?u WHERE { :b :age ?a BIND((?a + \"x\") * 2 AS ?u) }", {""}},
      {"SELECT ?u WHERE { :b :name ?n BIND(-?n AS ?u) }", {""}},
      {"SELECT ?u WHERE { :b :age ?a BIND(?a / (?a - 25) AS ?u) }", {""}},
      {"SELECT ?u WHERE { :b :age ?a BIND(STRLEN(STR(?a)) * 3 + xsd:integer(\"1\") AS ?u) }",
       {"u=7"}},
  });
}

// String calls nested in one another pass their text along without a term
// per step: every pairing answers as the same calls made one BIND at a time.
TEST(Evaluator, NestedStringCallsAnswerAsTheirSteps) {
  const std::string values =
      "VALUES ?n { \"Alice\" \"Bob\"@en \"x\"^^xsd:string <http://x/iri> 12 \"\u00dfe\"@de-CH "
      "\"a\\u0301b\" }";
  const char* inner[] = {
      "SUBSTR(?n, 2)", "SUBSTR(?n, 1, 3)", "UCASE(?n)", "LCASE(?n)", "STRAFTER(?n, \"o\")",
      "STRBEFORE(?n, \"b\")", "STRBEFORE(?n, \"zz\")", "CONCAT(?n, \"-x\")", "CONCAT(?n, ?n)",
      "STR(?n)", "LANG(?n)", "ENCODE_FOR_URI(?n)", "REPLACE(?n, \"[aeiou]\", \"_\")",
      "STRLANG(STR(?n), \"EN-gb\")", "SUBSTR(?n, \"1\")", "STRDT(STR(?n), xsd:token)",
      "STRLEN(?n)", "CONTAINS(?n, \"b\")", "?n"};
  const char* outer[] = {
      "UCASE(?t)", "STRLEN(?t)", "CONCAT(?t, \"!\")", "CONCAT(\"<\", ?t)",
      "STRSTARTS(?t, \"A\")", "CONTAINS(?t, \"b\"@EN)", "LANG(?t)",
      "LANGMATCHES(LANG(?t), \"en\")", "STRAFTER(?t, \"\")", "SUBSTR(?t, 2, 2)",
      "REGEX(?t, \"^a\", \"i\")", "STR(?t)", "DATATYPE(?t)", "isLiteral(?t)",
      "SUBSTR(?t, 0.6, 1.4)"};
  MemoryStore store = people();
  for (const char* in : inner) {
    for (const char* out : outer) {
      std::string nested = out;
      nested.replace(nested.find("?t"), 2, in);
      const std::string stepwise = std::string("SELECT ?n ?u WHERE { ") + values + " BIND(" + in +
                                   " AS ?t) BIND(" + out + " AS ?u) }";
      const std::string direct =
          std::string("SELECT ?n ?u WHERE { ") + values + " BIND(" + nested + " AS ?u) }";
      SCOPED_TRACE(nested);
      EXPECT_EQ(run(store, direct), run(store, stepwise));
    }
    // As a filter, the call's value decides as the bound value would.
    SCOPED_TRACE(in);
    EXPECT_EQ(run(store, std::string("SELECT ?n WHERE { ") + values + " FILTER(" + in + ") }"),
              run(store, std::string("SELECT ?n WHERE { ") + values + " BIND(" + in +
                             " AS ?t) FILTER(?t) }"));
  }
}

// The string tests a FILTER answers without a term (constant REGEX patterns
// compiled once per call) decide as their bound values would, errors
// (wrong kinds, bad or tagged patterns and flags, unbound arguments) included.
TEST(Evaluator, StringTestsInFiltersAnswerAsTheirBoundValues) {
  const std::string values =
      "VALUES ?n { \"Alice\" \"Bob\"@en \"x\"^^xsd:string <http://x/iri> 12 \"\u00dfe\"@de-CH "
      "\"hA\" } BIND(\"i\" AS ?f) ";
  const char* tests[] = {
      "STRSTARTS(?n, \"A\")", "STRSTARTS(?n, \"B\"@en)", "STRSTARTS(?n, \"B\"@fr)",
      "STRENDS(?n, \"e\")", "STRENDS(?n, 1)", "CONTAINS(?n, \"\")", "CONTAINS(?n, ?n)",
      "STRSTARTS(\"Alice\", ?n)", "CONTAINS(UCASE(?n), \"LI\")", "STRENDS(?zz, \"e\")",
      "LANGMATCHES(LANG(?n), \"*\")", "LANGMATCHES(?n, \"en\")",
      "REGEX(?n, \"^a\", \"i\")", "REGEX(?n, \"^A\")", "REGEX(?n, \"(\")", "REGEX(?n, \"a\"@en)",
      "REGEX(?n, \"a\", \"z\")", "REGEX(?n, \"a\", ?f)", "REGEX(?n, \"b\", \"i\"@en)",
      "REGEX(?n, ?n)", "REGEX(?n, \"^[h1]\")", "REGEX(STR(?n), \"^h\")", "REGEX(?zz, \"a\")",
      "REGEX(?n, 1)"};
  MemoryStore store = people();
  for (const char* test : tests) {
    SCOPED_TRACE(test);
    const std::string head = "SELECT ?n WHERE { " + values;
    EXPECT_EQ(run(store, head + "FILTER(" + test + ") }"),
              run(store, head + "BIND(" + test + " AS ?t) FILTER(?t) }"));
    EXPECT_EQ(run(store, head + "FILTER(!" + test + ") }"),
              run(store, head + "BIND(" + test + " AS ?t) FILTER(!?t) }"));
  }
  EXPECT_EQ(run(store, "SELECT ?n WHERE { " + values + "FILTER(REGEX(?n, \"^a\", \"i\")) }"),
            (std::vector<std::string>{"n=\"Alice\""}));
}

// A pattern the engine cannot match (a back-reference) ends the run: read
// as an expression error it would be false, or true under "!", in silence.
// Constant or bound per row, in a FILTER, a BIND or REPLACE alike.
TEST(Evaluator, EndsTheRunOnPatternsItCannotMatch) {
  const char* wheres[] = {
      "?s :name ?n FILTER(REGEX(?n, \"(a)\\\\1\"))",
      "?s :name ?n FILTER(!REGEX(STR(?n), \"(a)\\\\1\", \"i\"))",
      "?s :name ?n BIND(REGEX(?n, \"(a)\\\\1\") AS ?t)",
      "?s :name ?n BIND(\"(a)\\\\1\" AS ?p) FILTER(REGEX(?n, ?p))",
      "?s :name ?n BIND(\"(a)\\\\1\" AS ?p) FILTER(!REGEX(?n, CONCAT(?p, \"\")))",
      "?s :name ?n BIND(REPLACE(?n, \"(a)\\\\1\", \"b\") AS ?r)",
  };
  MemoryStore store = people();
  for (const char* where : wheres) {
    SCOPED_TRACE(where);
    EXPECT_EQ(run(store, std::string("SELECT * WHERE { ") + where + " }"),
              (std::vector<std::string>{"error: unsupported regular expression \"(a)\\1\": back-reference \\1 "
                                        "is not supported"}));
  }
  // An invalid pattern stays the expression's error: the row is filtered out.
  EXPECT_EQ(run(store, "SELECT ?n WHERE { ?s :name ?n BIND(\"(\" AS ?q) FILTER(!REGEX(?n, ?q)) }"),
            (std::vector<std::string>{}));
}

TEST(Evaluator, StopsEarlyOnlyWhereRowsCannotBeLost) {
  // Row counts of slices over patterns that may stop early (BGP, UNION, ASK,
  // EXISTS) and over ones that must not (FILTER, DISTINCT) below the slice.
  struct Row {
    const char* query;
    std::size_t rows;
  };
  const Row rows[] = {
      {"SELECT ?s WHERE { { ?s :knows ?o } UNION { ?s :age ?a } } LIMIT 5 OFFSET 3", 4},
      {"SELECT ?s WHERE { { ?s :knows ?o } UNION { ?s :age ?a } } LIMIT 5 OFFSET 1", 5},
      {"SELECT ?s WHERE { ?s :knows ?o FILTER(?o = :d) } LIMIT 1", 1},
      {"SELECT DISTINCT ?s WHERE { ?s :knows ?o } LIMIT 3", 3},
      {"SELECT ?s WHERE { { SELECT ?s WHERE { ?s :knows ?o } LIMIT 2 } ?s :age ?a } ", 2},
      {"SELECT ?s WHERE { ?s :knows ?o } OFFSET 10", 0},
      {"SELECT ?s WHERE { ?s :knows ?o } LIMIT 0", 0},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.query);
    MemoryStore store = people();
    EXPECT_EQ(run(store, row.query).size(), row.rows);
  }
  check({
      {"ASK { ?x :knows ?y . ?y :knows ?z . ?z :knows ?x }", {"true"}},
      {"SELECT ?s WHERE { ?s :age ?a FILTER EXISTS { ?s :knows ?o } }", {"s=:a", "s=:b", "s=:c"}},
  });
}

TEST(Evaluator, ReadsNamedGraphsAndDatasetClauses) {
  check({
      {"SELECT ?g ?s WHERE { GRAPH ?g { ?s :p ?o } }", {"g=:g1 s=:d", "g=:g2 s=:e"}},
      {"SELECT ?s WHERE { GRAPH :g2 { ?s :p ?o } }", {"s=:e"}},
      {"SELECT ?s WHERE { GRAPH :nowhere { ?s ?p ?o } }", {}},
      {"SELECT ?s WHERE { ?s :p ?o }", {}},
      {"SELECT ?s FROM :g1 FROM :g2 WHERE { ?s :p ?o }", {"s=:d", "s=:e"}},
      {"SELECT ?g FROM NAMED :g2 WHERE { GRAPH ?g { ?s ?p ?o } }", {"g=:g2"}},
  });
}

TEST(Evaluator, BuildsGraphsAndAnswersAsk) {
  check({
      {"ASK { :a :knows :b }", {"true"}},
      {"ASK { :a :knows :d }", {"false"}},
      {"CONSTRUCT { ?o :knownBy ?s } WHERE { ?s :knows ?o FILTER(?o = :d) }", {":d :knownBy :c"}},
      {"CONSTRUCT { ?s :tag _:t . _:t :v ?a } WHERE { ?s :age ?a FILTER(?a < 26) }",
       {":b :tag _", "_ :v 25"}},
      {"DESCRIBE :b", {":b :age 25", ":b :knows :c", ":b :name \"Bob\"@en"}},
  });
}

TEST(Evaluator, RefusesServiceWhereverItStands) {
  const char* queries[] = {
      "SELECT * WHERE { SERVICE <http://remote/> { ?s ?p ?o } }",
      "SELECT * WHERE { ?s ?p ?o FILTER EXISTS { SERVICE <http://remote/> { ?s ?p ?o } } }",
      // Never reached at run time (the left side is empty), refused all the same.
      "SELECT * WHERE { ?s :nothing ?o OPTIONAL { SERVICE SILENT <http://remote/> { ?s ?p ?x } } }",
  };
  for (const char* text : queries) {
    SCOPED_TRACE(text);
    auto query = parse_query(std::string(kPrefix) + text);
    ASSERT_TRUE(query.ok());
    auto prepared = PreparedQuery::prepare(std::move(*query));
    ASSERT_FALSE(prepared.ok());
    EXPECT_NE(prepared.error().message.find("SERVICE is not supported"), std::string::npos);
  }
}

TEST(Evaluator, PreBindsAnyVariableIncludingBlankNodesAndUnprojected) {
  MemoryStore store;
  Term blank = Term::blank("focus");
  store.add(blank, x("p"), x("v1"));
  store.add(x("other"), x("p"), x("v2"));
  auto query = parse_query(std::string(kPrefix) + "SELECT ?o WHERE { ?this :p ?o }");
  ASSERT_TRUE(query.ok());
  auto prepared = PreparedQuery::prepare(std::move(*query));
  ASSERT_TRUE(prepared.ok());
  PreparedQuery copy = *prepared;
  ASSERT_TRUE(copy.pre_bind("this", blank).ok());
  for (int run_index = 0; run_index < 2; ++run_index) {
    auto results = copy.execute(store);
    ASSERT_TRUE(results.ok());
    auto first = results->next_solution();
    ASSERT_TRUE(first.ok() && *first);
    EXPECT_EQ(*(**first)[0], x("v1"));
    EXPECT_FALSE(*results->next_solution());
  }
  // The original stays unbound.
  auto all = prepared->execute(store);
  int count = 0;
  while (true) {
    auto s = all->next_solution();
    if (!*s) break;
    ++count;
  }
  EXPECT_EQ(count, 2);
  EXPECT_FALSE(copy.pre_bind("not a name", blank).ok());
}

TEST(Evaluator, EndsOverDeepQueriesWithAnErrorNotACrash) {
  MemoryStore store = people();
  auto optionals = [](int n) {
    std::string q = "SELECT * WHERE { ?s :age ?a ";
    for (int i = 0; i < n; ++i) q += "OPTIONAL { ?s :name ?n" + std::to_string(i) + " } ";
    return q + "}";
  };
  auto shallow = run(store, optionals(300));
  EXPECT_EQ(shallow.size(), 3u);
  auto deep = run(store, optionals(1500));
  ASSERT_EQ(deep.size(), 1u);
  EXPECT_NE(deep[0].find("nested too deeply"), std::string::npos) << deep[0];

  std::string sum = "1";
  for (int i = 0; i < 1500; ++i) sum += "+1";
  auto long_sum = run(store, "SELECT ?v WHERE { BIND(" + sum + " AS ?v) }");
  ASSERT_EQ(long_sum.size(), 1u);
  EXPECT_NE(long_sum[0].find("too deeply"), std::string::npos) << long_sum[0];

  // String calls as deep as a query may nest them run to their value.
  std::string calls = "\"a\"";
  for (int i = 0; i < 250; ++i) calls = "UCASE(" + calls + ")";
  EXPECT_EQ(run(store, "SELECT ?v WHERE { BIND(" + calls + " AS ?v) }"),
            std::vector<std::string>{"v=\"A\""});
  EXPECT_EQ(run(store, "SELECT ?v WHERE { BIND(1 AS ?v) FILTER(" + calls + ") }"),
            std::vector<std::string>{"v=1"});
}

TEST(Evaluator, PreBindingReachesSubSelectsAndLateral) {
  MemoryStore store = people();
  auto query = parse_query(std::string(kPrefix) +
                           "SELECT ?n WHERE { { SELECT ?n WHERE { ?who :name ?n } } }");
  ASSERT_TRUE(query.ok());
  auto prepared = PreparedQuery::prepare(std::move(*query));
  ASSERT_TRUE(prepared->pre_bind("who", x("b")).ok());
  auto results = prepared->execute(store);
  ASSERT_TRUE(results.ok());
  auto first = results->next_solution();
  ASSERT_TRUE(first.ok() && *first);
  EXPECT_EQ(*(**first)[0], Term::lang_literal("Bob", "en"));
  EXPECT_FALSE(*results->next_solution());

  check({
      {"SELECT ?s ?o WHERE { ?s :age ?a LATERAL { SELECT ?s ?o WHERE { ?s :knows ?o } ORDER BY ?o LIMIT 1 } }",
       {"s=:a o=:b", "s=:b o=:c", "s=:c o=:a"}},
      // A sub-select's unprojected variable does not meet the outer one.
      {"SELECT ?s WHERE { ?s :age 30 { SELECT ?o WHERE { ?s :knows ?o } } }",
       {"s=:a", "s=:a", "s=:a", "s=:a"}},
  });
}

TEST(Evaluator, RefusesStepsBeyondTheRowLimit) {
  const char* queries[] = {
      "SELECT * WHERE { ?a ?b ?c . ?d ?e ?f } ORDER BY ?a",      // one pattern set, no shared variable
      // The right side of a hash join is held whole (its FILTER names the
      // outer row's ?c, so it is not evaluated under that row).
      "SELECT * WHERE { ?a ?b ?c OPTIONAL { { ?a ?e ?f . ?g ?h ?i FILTER(?f != ?i || BOUND(?c)) } } }",
      "SELECT DISTINCT * WHERE { ?a ?b ?c . ?d ?e ?f }",           // every distinct row is held
      // 23 walks of four steps from one start, all held.
      "SELECT * WHERE { :a (:knows|^:knows)/(:knows|^:knows)/(:knows|^:knows)/(:knows|^:knows) ?y }",
  };
  for (const char* text : queries) {
    SCOPED_TRACE(text);
    auto query = parse_query(std::string(kPrefix) + text);
    ASSERT_TRUE(query.ok());
    EvaluatorOptions options;
    options.set_row_limit(10);
    auto prepared = PreparedQuery::prepare(std::move(*query), options);
    MemoryStore store = people();
    // The step that grows too large fails when it is reached, part-way through reading.
    auto results = prepared->execute(store);
    ASSERT_TRUE(results.ok()) << results.error().message;
    base::Result<std::optional<Solution>> s = std::optional<Solution>();
    do s = results->next_solution();
    while (s.ok() && *s);
    ASSERT_FALSE(s.ok());
    EXPECT_NE(s.error().message.find("more than 10 rows"), std::string::npos);
  }
}

TEST(Evaluator, StreamsPlainSelectsWithoutHoldingTheirRows) {
  // A cross product far beyond the row limit, read one solution at a time.
  auto query = parse_query(std::string(kPrefix) +
                           "SELECT DISTINCT ?a ?d (STR(?a) AS ?t) WHERE { ?a ?b ?c . ?d ?e ?f } OFFSET 2");
  ASSERT_TRUE(query.ok());
  EvaluatorOptions options;
  options.set_row_limit(10);
  auto prepared = PreparedQuery::prepare(std::move(*query), options);
  MemoryStore store = people();
  auto results = prepared->execute(store);
  ASSERT_TRUE(results.ok()) << results.error().message;
  ASSERT_EQ(results->variables().size(), 3u);
  std::set<std::pair<std::string, std::string>> seen;
  while (true) {
    auto s = results->next_solution();
    ASSERT_TRUE(s.ok()) << s.error().message;
    if (!*s) break;
    EXPECT_EQ((**s)[2]->value(), (**s)[0]->value());
    EXPECT_TRUE(seen.emplace((**s)[0]->to_ntriples(), (**s)[1]->to_ntriples()).second);
  }
  // Three subjects in the default graph, so 9 distinct pairs, less the two skipped.
  EXPECT_EQ(seen.size(), 7u);
}

TEST(Evaluator, CallsCustomFunctionsLaterRegistrationWins) {
  EvaluatorOptions options;
  options.register_function("http://x/f", [](std::span<const Term>) { return std::optional(Term::literal("old")); });
  options.register_function("http://x/f", [](std::span<const Term> args) {
    return std::optional(Term::literal(std::string("new:") + std::string(args[0].value())));
  });
  auto query = parse_query(std::string(kPrefix) + "SELECT ?v WHERE { BIND(:f(\"a\") AS ?v) }");
  ASSERT_TRUE(query.ok());
  auto prepared = PreparedQuery::prepare(std::move(*query), std::move(options));
  MemoryStore store;
  auto results = prepared->execute(store);
  ASSERT_TRUE(results.ok());
  auto s = results->next_solution();
  EXPECT_EQ(*(**s)[0], Term::literal("new:a"));
}

// ?s and its fresh values in row order, under the given options.
std::vector<std::vector<std::string>> minted_rows(const EvaluatorOptions& options) {
  auto query = parse_query(std::string(kPrefix) +
                           "SELECT ?s ?u ?i ?b ?r WHERE { ?s :age ?age BIND(STRUUID() AS ?u) "
                           "BIND(UUID() AS ?i) BIND(BNODE() AS ?b) BIND(RAND() AS ?r) } ORDER BY ?s");
  EXPECT_TRUE(query.ok());
  auto prepared = PreparedQuery::prepare(std::move(*query), options);
  MemoryStore store = people();
  auto results = prepared->execute(store);
  EXPECT_TRUE(results.ok());
  std::vector<std::vector<std::string>> rows;
  while (true) {
    auto s = results->next_solution();
    if (!s.ok() || !*s) break;
    std::vector<std::string> row;
    for (const auto& term : **s) row.push_back(term ? term->to_ntriples() : "unbound");
    rows.push_back(std::move(row));
  }
  return rows;
}

TEST(Evaluator, MintsFreshValuesFromTheSolutionUnderAMintingKey) {
  EvaluatorOptions keyed;
  keyed.set_minting_key("rule one");
  auto first = minted_rows(keyed);
  ASSERT_EQ(first.size(), 3u);
  // The same key and solutions mint the same values, run after run.
  EXPECT_EQ(minted_rows(keyed), first);
  std::set<std::string> values;
  for (const auto& row : first) values.insert(row.begin() + 1, row.end());
  EXPECT_EQ(values.size(), 12u) << "each solution and function mints its own value";
  // Another key mints other values; without one they are random as before.
  EvaluatorOptions other;
  other.set_minting_key("rule two");
  EXPECT_NE(minted_rows(other)[0][1], first[0][1]);
  EvaluatorOptions plain;
  EXPECT_NE(minted_rows(plain)[0][1], minted_rows(plain)[0][1]);
}

}  // namespace
}  // namespace vezuzo::sparql
