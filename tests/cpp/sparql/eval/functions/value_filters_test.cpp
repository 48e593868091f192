// Comparisons answered on term ids with cached values, and GROUP BY keyed on
// ids, must give exactly SPARQL's answers: value equality across numeric
// types, errors for incomparable values, term equality for IRIs.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sparql/eval/evaluator.h"
#include "sparql/eval/store/memory_store.h"
#include "sparql/eval/functions/term_compare.h"
#include "sparql/parser/query_parser.h"

namespace vezuzo::sparql {
namespace {

using rdf::Term;

// Each test fills a MemoryStore, runs queries through parse_query, PreparedQuery::prepare and
// execute, and compares the printed answers with literal text. In the two filter tests the
// subject's local name labels its one value, and answer() reduces a filter to the labels that
// passed. A row where the filter is false and a row where it errors are both just absent, so a
// filter has to be read beside its negation to tell them apart. The grouping test drains its rows
// itself, because it needs several columns.
Term x(const std::string& local) { return Term::iri("http://x/" + local); }

MemoryStore values() {
  MemoryStore store;
  auto add = [&](const char* s, const Term& o) { store.add(x(s), x("v"), o); };
  add("int1", xsd_literal("1", "integer"));
  // Equal in value to "1" but a different term, so `?o = 1` keeps both while `sameTerm(?o, 1)`
  // keeps only int1.
  add("int01", xsd_literal("01", "integer"));
  add("dec1", xsd_literal("1.0", "decimal"));
  add("dbl1", xsd_literal("1.0E0", "double"));
  add("nan", xsd_literal("NaN", "double"));
  add("int2", xsd_literal("2", "integer"));
  add("str1", Term::literal("1"));
  add("en", Term::lang_literal("a", "en"));
  // Not a valid integer, so it has no value: `?o = 1` and `?o != 1` both drop it, yet `?o = ?o`
  // keeps it because the two terms are identical.
  add("bad", xsd_literal("x", "integer"));
  add("iri", x("target"));
  add("date", xsd_literal("2020-01-01", "date"));
  return store;
}

// ORDER BY fixes the order the expected strings rely on: int01 comes before int1, since '0' sorts
// before '1'.
std::string answer(EvalDataset& store, const std::string& filter) {
  auto query = parse_query("PREFIX : <http://x/> PREFIX xsd: <http://www.w3.org/2001/XMLSchema#> "
                           "SELECT ?s { ?s :v ?o FILTER(" + filter + ") } ORDER BY ?s");
  EXPECT_TRUE(query.ok()) << (query.ok() ? "" : query.error().message);
  if (!query.ok()) return "parse error";
  auto prepared = PreparedQuery::prepare(std::move(*query));
  auto results = prepared->execute(store);
  if (!results.ok()) return "error";
  std::string out;
  while (true) {
    auto s = results->next_solution();
    if (!s.ok() || !*s) break;
    if (!out.empty()) out += ' ';
    out += std::string((**s)[0]->value().substr(9));
  }
  return out;
}

TEST(ValueFilters, ComparisonsFollowValueSemantics) {
  MemoryStore store = values();
  struct Case {
    const char* filter;
    const char* expected;
  };
  // An empty expectation means no row passed: `?missing` is never bound, so comparing with it is
  // an error on every row.
  const Case cases[] = {
      {"?o = 1", "dbl1 dec1 int01 int1"},
      {"?o != 1", "date en int2 iri nan str1"},  // "x"^^xsd:integer is an error
      {"?o = 1 || ?o = 2", "dbl1 dec1 int01 int1 int2"},
      {"?o > 1", "int2"},
      {"?o >= 1 && ?o < 2", "dbl1 dec1 int01 int1"},
      {"!(?o < 2)", "int2 nan"},  // NaN < 2 is false, not an error
      {"?o = ?o", "bad date dbl1 dec1 en int01 int1 int2 iri str1"},  // not NaN
      {"sameTerm(?o, 1)", "int1"},
      {"?o = \"1\"", "str1"},
      {"?o = \"a\"@EN", "en"},
      {"?o = :target", "iri"},
      {"?o != :target", "bad date dbl1 dec1 en int01 int1 int2 nan str1"},
      {"?o < \"2020-06-01\"^^xsd:date", "date"},
      {"?o > \"a\"", ""},
      {"?o = ?missing", ""},
      {"(?o + 1) = 2", "dbl1 dec1 int01 int1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.filter);
    EXPECT_EQ(answer(store, c.filter), c.expected);
  }
}

// The evaluator's cached values of terms follow the XSD white-space rule:
// blanks at the ends of a number go, any other space leaves no value.
TEST(ValueFilters, ReadLiteralsAfterXsdWhiteSpace) {
  MemoryStore store;
  auto add = [&](const char* s, const Term& o) { store.add(x(s), x("v"), o); };
  add("spaced", xsd_literal(" 1 ", "integer"));
  add("tabbed", xsd_literal("\t1.0\n", "decimal"));
  // A no-break space in UTF-8. The literal is split because a hex escape takes every hex digit
  // after it, and would swallow the 1.
  add("nbsp", xsd_literal("\xc2\xa0" "1", "integer"));
  add("ideographic", xsd_literal("\xe3\x80\x80" "1", "double"));
  add("str", Term::literal(" 1 "));
  add("bool", xsd_literal(" true ", "boolean"));
  struct Case {
    const char* filter;
    const char* expected;
  };
  // Only the value is trimmed. The term keeps its blanks, so sameTerm finds nothing and STR still
  // returns " 1 ".
  const Case cases[] = {
      {"?o = 1", "spaced tabbed"},
      {"?o > 0 && ?o <= 1.0e0", "spaced tabbed"},
      {"?o", "bool spaced str tabbed"},
      {"?o + 1 = 2", "spaced tabbed"},
      {"sameTerm(?o, 1)", ""},
      {"STR(?o) = \" 1 \"", "spaced str"},
      {"xsd:integer(?o) = 1", "bool spaced str tabbed"},
      {"?o = true", "bool"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.filter);
    EXPECT_EQ(answer(store, c.filter), c.expected);
  }
}

TEST(ValueFilters, GroupsOnIdsCountVariablesAndDistinctTerms) {
  MemoryStore store;
  store.add(x("a"), x("k"), x("b"));
  store.add(x("a"), x("k"), x("c"));
  store.add(x("a"), x("t"), x("g1"));
  store.add(x("d"), x("k"), x("b"));
  store.add(x("d"), x("t"), x("g1"));
  // e has no :k, so OPTIONAL keeps its row with ?o unbound.
  store.add(x("e"), x("t"), x("g2"));
  auto query = parse_query(
      "PREFIX : <http://x/> SELECT ?g (COUNT(?o) AS ?n) (COUNT(DISTINCT ?o) AS ?d) "
      "(COUNT(*) AS ?all) { ?s :t ?g OPTIONAL { ?s :k ?o } } GROUP BY ?g ORDER BY ?g");
  ASSERT_TRUE(query.ok());
  auto prepared = PreparedQuery::prepare(std::move(*query));
  auto results = prepared->execute(store);
  ASSERT_TRUE(results.ok());
  std::vector<std::string> rows;
  while (true) {
    auto s = results->next_solution();
    ASSERT_TRUE(s.ok());
    if (!*s) break;
    const auto& r = **s;
    rows.push_back(std::string(r[0]->value().substr(9)) + " " + std::string(r[1]->value()) + " " +
                   std::string(r[2]->value()) + " " + std::string(r[3]->value()));
  }
  // g1 joins a-b, a-c and d-b: three bound values, two distinct, three rows. g2's single row
  // counts only under COUNT(*).
  EXPECT_EQ(rows, (std::vector<std::string>{"g1 3 2 3", "g2 0 0 1"}));
}

}  // namespace
}  // namespace vezuzo::sparql
