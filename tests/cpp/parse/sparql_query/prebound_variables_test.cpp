/*
 * Runs check_prebound_variables over SPARQL queries and checks whether each one is accepted or
 * refused, and with which message. The first test is a table: each query text goes through
 * sparql::parse_query, and the parsed query is then handed to the check together with the names
 * that may be bound beforehand. An empty expected error means the check must return an ok status;
 * otherwise the message must match to the last character. The second test skips the parser and
 * builds a pattern tree by hand, so that it can reach a depth no query text is needed for.
 */
#include "parse/sparql_query/prebound_variables.h"

#include <gtest/gtest.h>

#include "sparql/parser/query_parser.h"

namespace vezuzo::parse::sparql_query {
namespace {

// These texts are compared with the returned message for equality, so a change of wording in the
// checker has to be repeated here.
constexpr std::string_view kMinus = "SHACL-SPARQL queries must not contain MINUS";
constexpr std::string_view kValues = "SHACL-SPARQL queries must not contain VALUES";
constexpr std::string_view kService = "SHACL-SPARQL queries must not contain SERVICE";
// Only the start of the message: each row appends the missing variables, each with a leading
// question mark, separated by a comma and a space.
constexpr std::string_view kSubquery =
    "SHACL-SPARQL subquery does not project potentially pre-bound variable(s): ";

// Gives the whole message for a refused assignment; assigns("value") ends in "variable ?value with
// AS". BIND and SELECT expressions share it, because the table expects the same text for both.
std::string assigns(std::string_view name) {
  return "SHACL-SPARQL must not assign potentially pre-bound variable ?" + std::string(name) +
         " with AS";
}

TEST(CheckPreboundVariables, HoldsQueriesToTheShaclRestrictions) {
  struct Case {
    std::string query;
    std::vector<std::string> prebound;
    std::string error;  // empty: accepted
  };
  // The list decides what counts as an assignment error: with this_value, COUNT(?o) AS ?value is
  // refused while COUNT(?o) AS ?n passes, since n is not in the list.
  const std::vector<std::string> this_only = {"this"};
  const std::vector<std::string> this_value = {"this", "value"};
  // For subqueries, a name is reported only when it is pre-bound, in scope in the surrounding
  // query and missing from the subquery's projection. In the row with four pre-bound names,
  // shapesGraph occurs nowhere in the query and is therefore left out of the message. The other
  // three come back as ?currentShape, ?this, ?value although the list starts with value, so the
  // order is alphabetical and not that of the list. A $this used only inside a subquery is
  // accepted, as the ASK row selecting ?x shows.
  const Case cases[] = {
      {"SELECT $this WHERE { $this ?p ?o }", this_only, ""},
      {"SELECT $this WHERE { $this ?p ?o MINUS { $this ?p 1 } }", this_only, std::string(kMinus)},
      {"SELECT $this WHERE { VALUES ?any { true } }", this_only, std::string(kValues)},
      {"SELECT $this WHERE { $this ?p ?o SERVICE <http://example.org/> { ?a ?b ?c } }",
       this_only, std::string(kService)},
      // BIND of a pre-bound name is refused even where the name occurs nowhere else.
      {"SELECT $this WHERE { BIND (true AS ?value) }", this_value, assigns("value")},
      {"ASK { BIND (true AS ?value) FILTER (isLiteral(?value)) }", this_value, assigns("value")},
      {"SELECT (1 AS ?this) WHERE { ?s ?p ?o }", this_only, assigns("this")},
      {"SELECT $this (COUNT(?o) AS ?value) WHERE { $this ?p ?o } GROUP BY $this", this_value,
       assigns("value")},
      {"SELECT $this (COUNT(?o) AS ?n) WHERE { $this ?p ?o } GROUP BY $this", this_value, ""},
      {"SELECT $this ?x WHERE { $this ?p ?o BIND (?o AS ?x) }", this_value, ""},
      // Subqueries must project what the whole query has in scope.
      {"SELECT $this WHERE { $this ?x ?any { SELECT ?other ?b WHERE { ?other ?b ?c } } }",
       this_only, std::string(kSubquery) + "?this"},
      {"SELECT $this WHERE { { SELECT $this WHERE { $this ?b ?c } } }", this_only, ""},
      {"ASK { $this ?p ?o { SELECT ?x WHERE { ?x ?q ?r } } }", this_only,
       std::string(kSubquery) + "?this"},
      {"ASK { { SELECT ?x WHERE { $this ?q ?x } } }", this_only, ""},
      {"SELECT ?x WHERE { $this ?p ?x { SELECT ?x WHERE { ?x ?q ?r } } }", this_only, ""},
      {"CONSTRUCT { $this ?p ?o } WHERE { $this ?p ?o { SELECT ?o WHERE { ?o ?a ?b } } }",
       this_only, std::string(kSubquery) + "?this"},
      {"SELECT $this ?value $currentShape WHERE { $this ?p ?value . ?value ?q $currentShape "
       "{ SELECT ?z WHERE { ?z ?a ?b } } }",
       {"value", "this", "currentShape", "shapesGraph"},
       std::string(kSubquery) + "?currentShape, ?this, ?value"},
      // Restrictions reach into nested subqueries and optional parts.
      {"SELECT $this WHERE { { SELECT $this WHERE { $this ?p ?o "
       "OPTIONAL { ?o ?q ?r MINUS { ?r ?s ?t } } } } }",
       this_only, std::string(kMinus)},
      {"SELECT $this WHERE { { SELECT $this WHERE { $this ?p ?o VALUES ?o { 1 } } } }", this_only,
       std::string(kValues)},
      // The first violation in the pattern is the one reported.
      {"SELECT $this WHERE { { $this ?p ?o MINUS { ?o ?a ?b } } UNION { VALUES ?x { 1 } } }",
       this_only, std::string(kMinus)},
      {"SELECT $this WHERE { { VALUES ?x { 1 } } UNION { $this ?p ?o MINUS { ?o ?a ?b } } }",
       this_only, std::string(kValues)},
      // Expressions are not held to MINUS and VALUES ...
      {"SELECT $this WHERE { $this ?p ?o FILTER NOT EXISTS { VALUES ?o { 1 } } }", this_only, ""},
      {"SELECT $this WHERE { $this ?p ?o FILTER EXISTS { ?o ?a ?b MINUS { ?b ?c ?d } } }",
       this_only, ""},
      // ... but SERVICE is refused wherever it hides.
      {"SELECT $this WHERE { $this ?p ?o FILTER NOT EXISTS { SERVICE <http://example.org/> "
       "{ ?a ?b ?c } } }",
       this_only, std::string(kService)},
      {"SELECT $this WHERE { $this ?p ?o FILTER (?o = 1 || EXISTS { ?o ?a ?b "
       "FILTER EXISTS { SERVICE SILENT ?where { ?c ?d ?e } } }) }",
       this_only, std::string(kService)},
      {"SELECT $this ?x WHERE { $this ?p ?o BIND (EXISTS { SERVICE <http://example.org/> "
       "{ ?a ?b ?c } } AS ?x) }",
       this_only, std::string(kService)},
      {"SELECT $this WHERE { $this ?p ?o OPTIONAL { ?o ?a ?b FILTER EXISTS { "
       "SERVICE <http://example.org/> { ?a ?b ?c } } } }",
       this_only, std::string(kService)},
      {"SELECT $this WHERE { $this ?p ?o } ORDER BY (EXISTS { SERVICE <http://example.org/> "
       "{ ?a ?b ?c } })",
       this_only, std::string(kService)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.query);
    auto query = sparql::parse_query(c.query);
    // A row that does not parse ends the whole test here, because ASSERT returns from the test
    // body; later rows are then not run. Every query in the table must therefore be valid SPARQL,
    // including those the check refuses.
    ASSERT_TRUE(query.ok()) << query.error().message;
    base::Status status = check_prebound_variables(*query, c.prebound);
    if (c.error.empty()) {
      EXPECT_TRUE(status.ok()) << status.error().message;
    } else {
      // Must stop before the next line, which reads error() and needs a failed status.
      ASSERT_FALSE(status.ok());
      EXPECT_EQ(status.error().message, c.error);
    }
  }
}

// Trees built in code can be far deeper than the parser allows; the walk must
// still end with the answer rather than exhaust the stack.
TEST(CheckPreboundVariables, WalksVeryDeepTrees) {
  // Wraps a name as a variable term, so that the triple patterns below stay short.
  auto var = [](std::string name) { return sparql::TermPattern(sparql::Variable(std::move(name))); };
  // The one violation, a MINUS with a default-constructed right side, starts as the innermost
  // node; everything added later goes around it.
  sparql::GraphPattern pattern = sparql::GraphPattern::minus(
      sparql::GraphPattern::bgp({{var("s"), var("p"), var("o")}}), sparql::GraphPattern());
  // Each pass makes the tree so far the right child of a new join, so the MINUS ends up 50,000
  // joins below the root. The move hands the subtree over instead of copying it, which would make
  // building the tree quadratic if nodes were copied deeply.
  for (int i = 0; i < 50000; ++i) {
    pattern = sparql::GraphPattern::join(
        sparql::GraphPattern::bgp({{var("this"), var("p"), var("o")}}), std::move(pattern));
  }
  sparql::Query query;
  query.form = sparql::QueryForm::Ask;
  // The query now owns the deep tree, so its destruction at the end of the test has to cope with
  // the same depth as the walk.
  query.pattern = std::move(pattern);
  base::Status status = check_prebound_variables(query, {"this"});
  ASSERT_FALSE(status.ok());
  // Only the innermost node breaks a rule, so this message shows that the walk reached the bottom.
  EXPECT_EQ(status.error().message, kMinus);
}

}  // namespace
}  // namespace vezuzo::parse::sparql_query
