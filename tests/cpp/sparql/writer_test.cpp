// The writer: IRIs in full, a BASE line, and text that parses back to the
// same query for the constructions whose translation is easiest to get wrong.
#include <gtest/gtest.h>

#include <functional>

#include "sparql/parser/query_parser.h"
#include "sparql/print_algebra.h"
#include "sparql/writer/query_writer.h"

namespace vezuzo::sparql {
namespace {

TEST(SparqlWriter, WritesIrisInFullWithABaseLine) {
  ParseOptions options;
  options.base_iri = "http://base.example/";
  options.prefixes = {{"ex", "http://example.org/"}};
  auto q = parse_query("SELECT ?x WHERE { <a> ex:p ?x FILTER(?x != \"a\\\"b\"@en) }", options);
  ASSERT_TRUE(q.ok()) << q.error().message;
  std::string text = write_query(*q);
  EXPECT_EQ(text.rfind("BASE <http://base.example/>\nSELECT ?x", 0), 0u) << text;
  EXPECT_NE(text.find("<http://base.example/a> <http://example.org/p> ?x ."), std::string::npos);
  EXPECT_NE(text.find("FILTER(?x != \"a\\\"b\"@en)"), std::string::npos) << text;
  EXPECT_EQ(text.find("ex:"), std::string::npos);
  auto again = parse_query(text);
  ASSERT_TRUE(again.ok()) << again.error().message;
  EXPECT_EQ(*again, *q);
}

TEST(SparqlWriter, TextParsesBackToTheSameQuery) {
  const char* queries[] = {
      // Two BGPs joined must not merge into one.
      "SELECT * { ?a <p:p> ?b { ?b <p:q> ?c } }",
      // Paths and triples sharing a blank node in one block.
      "SELECT * { _:x <p:a>/<p:b> ?y . _:x <p:c> ?z . ?z ^<p:d>|!(<p:e>|^<p:f>) ?w }",
      "SELECT * { ?s (<p:a>/<p:b>)* ?o . ?s ^(^<p:a>)+ ?o . ?s (<p:a>?)/((<p:b>|<p:c>)/<p:d>) ?o }",
      // A filter inside OPTIONAL, a filter around it, a filter in a nested group.
      "SELECT * { ?s <p:p> ?o OPTIONAL { ?o <p:q> ?x { ?x <p:r> ?y FILTER(?y) } FILTER(?x < 3) } "
      "FILTER(BOUND(?x)) }",
      "SELECT * { { ?s <p:p> ?o FILTER(?o) } OPTIONAL { ?o <p:q> ?x } BIND(?x + -1 AS ?y) }",
      // A filter in a group nested in OPTIONAL stays there, with or without a condition.
      "SELECT * { ?s <p:p> ?o OPTIONAL { { ?o <p:q> ?x FILTER(?x) } } }",
      "SELECT * { ?s <p:p> ?o OPTIONAL { { ?o <p:q> ?x FILTER(?x) } FILTER(?o) } }",
      "SELECT * { OPTIONAL { ?a <p:a> ?b } MINUS { ?a <p:b> ?c } LATERAL { SELECT * { ?b <p:c> ?d } } }",
      // Grouping: unnamed keys, HAVING, aggregates in ORDER BY, nested levels.
      "SELECT ?k (SUM(?v) * 2 AS ?s) { ?x <p:k> ?k ; <p:v> ?v } GROUP BY ?k STR(?x) (?v + 1) "
      "HAVING (COUNT(DISTINCT ?v) > 1 && AVG(?v) < 10) ORDER BY DESC(MAX(?v)) ?k LIMIT 5 OFFSET 2",
      "SELECT (COUNT(*) AS ?n) { { SELECT ?x (MIN(?y) AS ?m) { ?x <p:p> ?y } GROUP BY ?x } }",
      "SELECT (SUM(IF(EXISTS { SELECT (COUNT(*) AS ?c) { ?x ?p ?o } }, 1, 0)) AS ?n) { ?x ?p ?o }",
      "SELECT ?x (<f:agg>(DISTINCT ?y) AS ?z) { ?x <p:p> ?y } GROUP BY ?x",
      "SELECT ?x (?x AS ?y) (?y + 1 AS ?z) { ?x <p:p> [] } ORDER BY ?z",
      "SELECT ?y { ?x <p:p> ?o BIND(?o AS ?y) } OFFSET 0",
      "SELECT DISTINCT * { } VALUES ?x { 1 2.5 -3e0 true \"s\"^^<d:t> UNDEF }",
      "SELECT REDUCED ?x { ?x <p:p> ?y } VALUES (?x ?y) { (<i:a> UNDEF) }",
      "SELECT * FROM <g:a> FROM NAMED <g:b> { GRAPH ?g { ?s ?p ?o } SERVICE SILENT <s:x> { ?s ?p ?o } }",
      "SELECT * { ?s ?p ?o FILTER(?o IN (1, 2) && ?o NOT IN () && NOT EXISTS { ?o ?p ?s } && "
      "-(?o) = +(?o) && !(?o) && REGEX(?s, \"a\\nb\", \"i\") && <f:x>() && BNODE() = BNODE(?s)) }",
      "CONSTRUCT { ?s <p:p> _:b . _:b <p:q> [] } WHERE { ?s ?p ?o } ORDER BY ?s LIMIT 1",
      "CONSTRUCT WHERE { ?s <p:p> _:o }",
      "ASK FROM <g:a> { } LIMIT 1",
      "ASK { SELECT * { } LIMIT 1 }",
      "ASK { ?s ?p ?o } GROUP BY ?s HAVING (COUNT(?o) > 1)",
      "DESCRIBE * { ?s ?p ?o }",
      "DESCRIBE ?s <i:x> WHERE { ?s ?p ?o } ORDER BY ?s",
      "SELECT * { ?s ?p \"\"\"multi\nline\"\"\" . ?s ?p \"tab\\t\"@en-GB . ?s ?p (1 ()) }",
      // Parentheses only where precedence needs them.
      "ASK { FILTER(!(?a || ?b) && (?c = ?d) = (?e < 1) && -(?x) * (?y + 1) / 2 - 3 = 4 && "
      "?z - (?w - 1) > 0 && (?a || ?b) && ?c || ?d && ((?e IN (1)) != (?f NOT IN (2))) && !(!?g)) }",
      // Literals written bare only where the grammar reads them back the same.
      "SELECT * { _:a.b ?p \"a\"^^<http://www.w3.org/2001/XMLSchema#string>, \"01.50\"^^"
      "<http://www.w3.org/2001/XMLSchema#decimal>, .5, -.5e-3, +7, \"INF\"^^"
      "<http://www.w3.org/2001/XMLSchema#double>, \"1.\"^^<http://www.w3.org/2001/XMLSchema#decimal>, "
      "\"x\"^^<http://www.w3.org/1999/02/22-rdf-syntax-ns#langString> FILTER(?p - .5 = -1 * +2) }",
  };
  for (const char* text : queries) {
    SCOPED_TRACE(text);
    auto q = parse_query(text);
    ASSERT_TRUE(q.ok()) << q.error().message;
    std::string written = write_query(*q);
    auto again = parse_query(written);
    ASSERT_TRUE(again.ok()) << again.error().message << "\n" << written;
    EXPECT_EQ(*again, *q) << written;
  }
}

TEST(SparqlWriter, WritesExpressionsAndPathsForDiagnostics) {
  auto q = parse_query("ASK { ?s <p:a>/(<p:b>|^<p:c>)* ?o FILTER(?o != 1 && !BOUND(?x)) }");
  ASSERT_TRUE(q.ok()) << q.error().message;
  const auto& filter = q->pattern.get<Filter>();
  EXPECT_EQ(write_expression(filter.expression), "?o != 1 && !BOUND(?x)");
  EXPECT_EQ(write_path(filter.inner->get<PathPattern>().path), "<p:a>/(<p:b>|^<p:c>)*");
  EXPECT_EQ(write_pattern(GraphPattern()), "{\n}");
}

TEST(SparqlWriter, WritesTreesBuiltInCode) {
  // Join(BGP(), path) is what a caller gets after swapping a variable
  // predicate for a path; the text must still be a query with that path.
  PropertyPath path = PropertyPath::sequence(PropertyPath::make_iri(rdf::Term::iri("p:a")),
                                             PropertyPath::make_iri(rdf::Term::iri("p:b")));
  Query q;
  q.form = QueryForm::Select;
  q.pattern = GraphPattern::project(
      GraphPattern::join(GraphPattern(),
                         GraphPattern::path(Variable("this"), std::move(path), Variable("v"))),
      {Variable("this"), Variable("v")});
  auto again = parse_query(write_query(q));
  ASSERT_TRUE(again.ok()) << again.error().message;
  const auto& project = again->pattern.get<Project>();
  EXPECT_EQ(project.variables.size(), 2u);
  EXPECT_EQ(project.inner->get<PathPattern>().path.kind, PathKind::Sequence);
}

TEST(SparqlWriter, WritesQueriesWithValuesPutInPlaceOfVariables) {
  // What a query looks like after pre-bound values replace its variables:
  // literals as subjects, constants where expressions had variables. The
  // text of such a query still parses back to it.
  const rdf::Term lit = rdf::Term::literal("v");
  const rdf::Term num = rdf::Term::typed_literal("05", "http://www.w3.org/2001/XMLSchema#integer");
  const rdf::Term yes = rdf::Term::typed_literal("true", "http://www.w3.org/2001/XMLSchema#boolean");
  struct Case {
    const char* text;
    std::function<void(Query&)> edit;
  };
  const Case cases[] = {
      {"SELECT ?this { ?this <p:p> ?o . ?this <p:a>/<p:b> ?x }",
       [&](Query& q) {
         auto& join = q.pattern.get<Project>().inner->get<Join>();
         join.left->get<Bgp>().triples[0].subject = lit;
         join.right->get<PathPattern>().subject = num;
       }},
      {"ASK { ?s ?p ?o FILTER(BOUND(?this) && ?this = ?o) }",
       [&](Query& q) {
         auto& e = q.pattern.get<Filter>().expression;
         e.operand(0) = Expression::constant(yes);
         e.operand(1).operand(0) = Expression::constant(rdf::Term::iri("i:focus"));
       }},
      {"SELECT (?this AS ?value) { GRAPH ?shapesGraph { ?s ?p ?o } } ORDER BY ?this",
       [&](Query& q) {
         auto& order = q.pattern.get<Project>().inner->get<OrderBy>();
         order.conditions[0].expression = Expression::constant(num);
         auto& extend = order.inner->get<Extend>();
         extend.expression = Expression::constant(rdf::Term::iri("i:focus"));
         extend.inner->get<Graph>().name = rdf::Term::iri("urn:x-shacl:shapes-graph");
       }},
      {"CONSTRUCT { ?this <p:p> ?o } { ?this <p:q> ?o }",
       [&](Query& q) { q.construct_template[0].subject = lit; }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    auto q = parse_query(c.text);
    ASSERT_TRUE(q.ok()) << q.error().message;
    c.edit(*q);
    std::string text = write_query(*q);
    auto again = parse_query(text);
    ASSERT_TRUE(again.ok()) << again.error().message << "\n" << text;
    EXPECT_EQ(*again, *q) << text;
  }
}

TEST(SparqlWriter, ProjectsAVariableAddedAboveAGroupThroughASubSelect) {
  // Appending a variable to a grouped query's projection (to read the focus
  // of each row back) leaves a variable that is not grouped; as written
  // directly the text would be refused, so the grouped level moves inside.
  auto q = parse_query(
      "SELECT DISTINCT ?k (COUNT(*) AS ?n) { ?s <p:k> ?k } GROUP BY ?k HAVING (COUNT(*) > 1) "
      "ORDER BY ?n LIMIT 3");
  ASSERT_TRUE(q.ok()) << q.error().message;
  Query extended = *q;
  auto& project = extended.pattern.get<Slice>().inner->get<Distinct>().inner->get<Project>();
  project.variables.push_back(Variable("this"));
  std::string text = write_query(extended);
  auto again = parse_query(text);
  ASSERT_TRUE(again.ok()) << again.error().message << "\n" << text;
  const auto& slice = again->pattern.get<Slice>();
  EXPECT_EQ(slice.length, 3u);
  const auto& outer = slice.inner->get<Distinct>().inner->get<Project>();
  EXPECT_EQ(outer.variables, project.variables);
  // The inner level is the original query without its DISTINCT and LIMIT.
  Query inner = *q;
  inner.pattern = *inner.pattern.get<Slice>().inner->get<Distinct>().inner;
  EXPECT_EQ(*outer.inner, inner.pattern) << text;
}

}  // namespace
}  // namespace vezuzo::sparql
