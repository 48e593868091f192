// Algebra values: deep copies that do not share, changes in place, rebuilds
// node by node, structural equality, and the in-scope variables of patterns.
#include <gtest/gtest.h>

#include "sparql/algebra/scope.h"
#include "sparql/parser/query_parser.h"
#include "sparql/print_algebra.h"

namespace vezuzo::sparql {
namespace {

TEST(SparqlAlgebra, CopiesAreDeepAndChangeInPlace) {
  auto parsed = parse_query("SELECT ?x { ?x <p:p> ?y OPTIONAL { ?y <p:q> ?z FILTER(?z = ?x) } }");
  ASSERT_TRUE(parsed.ok()) << parsed.error().message;
  Query original = *parsed;
  Query copy = original;
  EXPECT_EQ(copy, original);

  // The query parses to Project over LeftJoin. The FILTER inside OPTIONAL becomes the join's own
  // expression, so operand(1) below is the ?x of ?z = ?x.
  auto& left_join = copy.pattern.get<Project>().inner->get<LeftJoin>();
  left_join.expression->operand(1) = Expression::constant(rdf::Term::iri("p:c"));
  left_join.left->get<Bgp>().triples[0].object = Variable("w");
  EXPECT_NE(copy, original);
  // Reads the same two places in the original: had the copy shared child nodes, the constant p:c
  // and ?w would show up here.
  const auto& untouched = original.pattern.get<Project>().inner->get<LeftJoin>();
  EXPECT_TRUE(untouched.expression->operand(1).is_variable());
  EXPECT_EQ(untouched.left->get<Bgp>().triples[0].object.variable().name, "y");

  // Rebuild one node around moved children.
  GraphPattern inner = std::move(*copy.pattern.get<Project>().inner);
  // The child was moved into a local first because this assignment replaces the tree that held it.
  // The result is Slice over Project over the changed LeftJoin.
  copy.pattern = GraphPattern::slice(GraphPattern::project(std::move(inner), {Variable("x")}), 0, 5);
  EXPECT_TRUE(copy.pattern.get<Slice>().inner->get<Project>().inner->is<LeftJoin>());
}

TEST(SparqlAlgebra, InScopeVariablesFollowTheOperators) {
  struct Case {
    const char* where;
    std::vector<std::string> expected;
  };
  // The expected lists are ordered and free of repeats: GRAPH and BIND put their own variable
  // first, and ?s, used twice in the first row, appears once. The blank node _:b is not reported.
  const Case cases[] = {
      {"{ ?s ?p ?o . _:b ?q ?s }", {"s", "p", "o", "q"}},
      {"{ ?a <p:p>+ ?b }", {"a", "b"}},
      {"{ ?a <p:p> ?b MINUS { ?c <p:p> ?d } }", {"a", "b"}},
      {"{ GRAPH ?g { ?a <p:p> ?b } }", {"g", "a", "b"}},
      {"{ ?a <p:p> ?b BIND(1 AS ?c) }", {"c", "a", "b"}},
      {"{ VALUES (?v ?w) { } }", {"v", "w"}},
      {"{ SELECT ?b { ?a <p:p> ?b } }", {"b"}},
      {"{ { ?a <p:p> ?b } UNION { ?c <p:p> ?a } }", {"a", "b", "c"}},
      // Expressions bind nothing: filter, OPTIONAL condition and EXISTS
      // variables stay out, and so does a SERVICE name.
      {"{ ?a <p:p> ?b FILTER(?c && EXISTS { ?d <p:p> ?e }) }", {"a", "b"}},
      {"{ ?a <p:p> ?b OPTIONAL { ?b <p:q> ?c FILTER(?d) } }", {"a", "b", "c"}},
      {"{ ?a <p:p> ?b LATERAL { SELECT ?c { ?b <p:q> ?c } ORDER BY ?b LIMIT 1 } }", {"a", "b", "c"}},
      {"{ SERVICE ?s { ?a <p:p> ?b } }", {"a", "b"}},
      {"{ SELECT * { FILTER(?this) } }", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.where);
    // ASK adds no projection, so the names come from the group itself; a SELECT would narrow them
    // to its own list.
    auto q = parse_query(std::string("ASK ") + c.where);
    ASSERT_TRUE(q.ok()) << q.error().message;
    std::vector<std::string> names;
    for (const auto& v : in_scope_variables(q->pattern)) names.push_back(v.name);
    EXPECT_EQ(names, c.expected);
  }
  auto grouped = parse_query("SELECT ?k (COUNT(*) AS ?n) { ?s <p:k> ?k } GROUP BY ?k");
  ASSERT_TRUE(grouped.ok());
  // COUNT(*) is computed in Group under an internal variable, and Extend above it gives the value
  // the name ?n. Looking at Group alone therefore shows ?k and the internal name.
  const auto& group = grouped->pattern.get<Project>().inner->get<Extend>().inner->get<Group>();
  auto names = in_scope_variables(GraphPattern(group));
  ASSERT_EQ(names.size(), 2u);
  EXPECT_EQ(names[0].name, "k");
  EXPECT_TRUE(names[1].is_internal());
}

// Depth is the number of nodes on the longest chain, which may cross from a pattern into a path or
// an expression and, through EXISTS, back into a pattern. Both chains traced below have five.
TEST(SparqlAlgebra, MeasuresDepthAcrossPatternsExpressionsAndPaths) {
  auto q = parse_query("ASK { ?s ^(<p:a>/<p:b>) ?o FILTER(EXISTS { ?s <p:c> ?o FILTER(!?o) }) }");
  ASSERT_TRUE(q.ok());
  // Filter > PathPattern > Inverse > Sequence > Iri, and Filter > Exists >
  // Filter > Not > variable.
  EXPECT_EQ(algebra_depth(*q), 5u);
}

}  // namespace
}  // namespace vezuzo::sparql
