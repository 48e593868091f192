// How query text becomes algebra: the node kinds the engine walks, the
// terms and names the parser produces, the caller's base and prefixes, and
// the errors with their positions.
#include <gtest/gtest.h>

#include "sparql/algebra/scope.h"
#include "sparql/parser/query_parser.h"
#include "sparql/print_algebra.h"

namespace vezuzo::sparql {
namespace {

// The same namespace that parse_ok declares for ex:, so ex("a") equals ex:a in a query.
const std::string kEx = "http://example.org/";
const std::string kXsd = "http://www.w3.org/2001/XMLSchema#";

Query parse_ok(const std::string& text, const ParseOptions& options = {}) {
  auto q = parse_query("PREFIX ex: <http://example.org/>\n" + text, options);
  EXPECT_TRUE(q.ok()) << (q.ok() ? "" : q.error().message);
  return q.ok() ? std::move(*q) : Query{};
}

// The WHERE pattern under a SELECT's Project.
const GraphPattern& where_of(const Query& q) { return *q.pattern.get<Project>().inner; }

rdf::Term ex(const std::string& local) { return rdf::Term::iri(kEx + local); }

// Peels the tree from the outside in: the group's FILTER encloses everything, and below it the
// elements appear in reverse order of writing, BIND, MINUS, OPTIONAL and then the first triple.
TEST(SparqlParser, BuildsTheAlgebraOfGroupElements) {
  Query q = parse_ok(
      "SELECT * WHERE { ?s ex:p ?o . OPTIONAL { ?o ex:q ?x FILTER(?x > 1) } "
      "MINUS { ?s ex:r ?o } BIND(?o AS ?b) FILTER(?o != ex:z) }");
  const auto& filter = where_of(q).get<Filter>();
  // There is no separate kind for !=; it is a negated Equal.
  EXPECT_EQ(filter.expression.kind, ExprKind::Not);
  EXPECT_EQ(filter.expression.operand(0).kind, ExprKind::Equal);
  const auto& extend = filter.inner->get<Extend>();
  EXPECT_EQ(extend.variable.name, "b");
  const auto& minus = extend.inner->get<Minus>();
  const auto& left_join = minus.left->get<LeftJoin>();
  // The filter written inside the OPTIONAL moved onto the join, which is why the right side below
  // is a bare Bgp.
  ASSERT_TRUE(left_join.expression.has_value());
  EXPECT_EQ(left_join.expression->kind, ExprKind::Greater);
  EXPECT_TRUE(left_join.right->is<Bgp>());
  EXPECT_EQ(left_join.left->get<Bgp>().triples.size(), 1u);
  // SELECT * lists the in-scope variables: a BIND's variable before its inner pattern's.
  EXPECT_EQ(q.pattern.get<Project>().variables,
            (std::vector<Variable>{Variable("b"), Variable("s"), Variable("o"), Variable("x")}));
}

// Where a filter stands matters: as a join condition it can see the left side's variables, inside
// extra braces it sees only its own group.
TEST(SparqlParser, OnlyAnOptionalsOwnFiltersBecomeItsCondition) {
  Query nested = parse_ok("SELECT * { ?s ex:p ?o OPTIONAL { { ?o ex:q ?x FILTER(?x > 1) } } }");
  const auto& left_join = where_of(nested).get<LeftJoin>();
  EXPECT_FALSE(left_join.expression.has_value());
  ASSERT_TRUE(left_join.right->is<Filter>());
  EXPECT_TRUE(left_join.right->get<Filter>().inner->is<Bgp>());

  Query both = parse_ok("SELECT * { ?s ex:p ?o OPTIONAL { { ?o ex:q ?x FILTER(?x) } FILTER(?o) } }");
  const auto& outer = where_of(both).get<LeftJoin>();
  ASSERT_TRUE(outer.expression.has_value());
  // The condition is the outer ?o alone; the filter on ?x stays on the right side, inside its
  // braces.
  EXPECT_EQ(outer.expression->kind, ExprKind::Variable);
  EXPECT_TRUE(outer.right->is<Filter>());
}

TEST(SparqlParser, TakesIrisWithASchemeAsWritten) {
  ParseOptions options;
  options.base_iri = "http://base.example/dir/";
  // Upper case, dot segments and %63 all have to survive, since these IRIs have a scheme. p:x just
  // appends "x" to the namespace. Only <./c/../d> is relative: c/.. cancels out and leaves d under
  // /dir/.
  auto q = parse_query("PREFIX p: <eXAMPLE://a/./b/../b/%63#> ASK { p:x <HTTP://h/a/../b> <./c/../d> }",
                       options);
  ASSERT_TRUE(q.ok()) << q.error().message;
  const auto& t = q->pattern.get<Bgp>().triples[0];
  EXPECT_EQ(t.subject.term(), rdf::Term::iri("eXAMPLE://a/./b/../b/%63#x"));
  EXPECT_EQ(t.predicate.term(), rdf::Term::iri("HTTP://h/a/../b"));
  // Relative references are still resolved, dot segments removed.
  EXPECT_EQ(t.object.term(), rdf::Term::iri("http://base.example/dir/d"));
}

// Each element is joined to everything before it, so the tree leans left. The checks start at the
// last element, LATERAL, and go down the left side through VALUES, SERVICE and GRAPH to the
// unions.
TEST(SparqlParser, JoinsUnionsGraphsServiceValuesAndLateral) {
  Query q = parse_ok(
      "SELECT * { { ?a ex:p ?b } UNION { ?a ex:q ?b } UNION { ?a ex:r ?b } "
      "GRAPH ?g { ?b ex:s ?c } SERVICE SILENT <http://example.org/sparql> { ?c ex:t ?d } "
      "VALUES (?d ?e) { (1 UNDEF) } LATERAL { SELECT ?e { ?d ex:u ?e } LIMIT 1 } }");
  const auto& lateral = where_of(q).get<Lateral>();
  // The LIMIT of the sub-select wraps its projection, so Slice is outside Project.
  EXPECT_TRUE(lateral.right->is<Slice>());
  EXPECT_TRUE(lateral.right->get<Slice>().inner->is<Project>());
  const auto& values_join = lateral.left->get<Join>();
  const auto& values = values_join.right->get<Values>();
  ASSERT_EQ(values.rows.size(), 1u);
  EXPECT_EQ(values.rows[0][0], rdf::Term::typed_literal("1", kXsd + "integer"));
  // UNDEF is an empty optional, not a null or blank term.
  EXPECT_FALSE(values.rows[0][1].has_value());
  const auto& service_join = values_join.left->get<Join>();
  const auto& service = service_join.right->get<Service>();
  EXPECT_TRUE(service.silent);
  EXPECT_EQ(service.name.term(), rdf::Term::iri("http://example.org/sparql"));
  const auto& graph_join = service_join.left->get<Join>();
  EXPECT_EQ(graph_join.right->get<Graph>().name.variable().name, "g");
  // Unions nest to the left as written.
  const auto& outer = graph_join.left->get<Union>();
  // Three branches give Union(Union(p, q), r), so the right side is the last branch alone.
  EXPECT_TRUE(outer.left->is<Union>());
  EXPECT_TRUE(outer.right->is<Bgp>());
}

TEST(SparqlParser, KeepsPathsAsTheirOwnTree) {
  Query q = parse_ok("SELECT * { ?s ex:a ?x . ?x ^ex:b/(ex:c|ex:d)*/ex:e+/ex:f? ?y . ?y !(ex:g|^a) ?z }");
  // The three triples become Join(Join(Bgp, path), path), the last one outermost.
  const auto& outer = where_of(q).get<Join>();
  const auto& inner = outer.left->get<Join>();
  // A plain IRI is an ordinary triple.
  EXPECT_EQ(inner.left->get<Bgp>().triples[0].predicate.term(), ex("a"));
  const PropertyPath& p = inner.right->get<PathPattern>().path;
  // Sequences are binary and lean left, ((^b/(c|d)*)/e+)/f?, so operand 1 is the final step and
  // operand 0 is all that precedes it.
  ASSERT_EQ(p.kind, PathKind::Sequence);
  EXPECT_EQ(p.operand(1).kind, PathKind::ZeroOrOne);
  const PropertyPath& left = p.operand(0);
  EXPECT_EQ(left.operand(1).kind, PathKind::OneOrMore);
  const PropertyPath& first_two = left.operand(0);
  // ^ binds tighter than /, so it inverts ex:b only and not the whole sequence.
  EXPECT_EQ(first_two.operand(0).kind, PathKind::Inverse);
  EXPECT_EQ(first_two.operand(1).kind, PathKind::ZeroOrMore);
  EXPECT_EQ(first_two.operand(1).operand(0).kind, PathKind::Alternative);
  const PropertyPath& negated = outer.right->get<PathPattern>().path;
  ASSERT_EQ(negated.kind, PathKind::NegatedSet);
  // Members of !( ) form a flat list, each an IRI with its own direction flag; the keyword a is
  // spelled out as rdf:type.
  ASSERT_EQ(negated.negated.size(), 2u);
  EXPECT_FALSE(negated.negated[0].inverse);
  EXPECT_TRUE(negated.negated[1].inverse);
  EXPECT_EQ(negated.negated[1].iri.value(), "http://www.w3.org/1999/02/22-rdf-syntax-ns#type");
}

// Checks the layers from the outside in: ORDER BY, one Extend for each aggregate in the SELECT,
// HAVING as a Filter, the Group, and under it the computed group key.
TEST(SparqlParser, GroupsWithAggregatesAndProjectsSelectExpressions) {
  Query q = parse_ok(
      "SELECT ?k (COUNT(*) AS ?n) (GROUP_CONCAT(DISTINCT ?v; SEPARATOR=\"|\") AS ?all) "
      "{ ?s ex:k ?k ; ex:v ?v } GROUP BY ?k (STR(?s) AS ?t) HAVING (SUM(?v) > 2) ORDER BY DESC(?n)");
  const auto& order = where_of(q).get<OrderBy>();
  EXPECT_TRUE(order.conditions[0].descending);
  const auto& all = order.inner->get<Extend>();
  EXPECT_EQ(all.variable.name, "all");
  const auto& n = all.inner->get<Extend>();
  EXPECT_EQ(n.variable.name, "n");
  ASSERT_TRUE(n.expression.is_variable());
  // COUNT(*) is taken out of the expression and computed by the Group under an internal variable;
  // the Extend for ?n merely copies that variable.
  EXPECT_TRUE(n.expression.variable.is_internal());
  const auto& having = n.inner->get<Filter>();
  const auto& group = having.inner->get<Group>();
  EXPECT_EQ(group.variables, (std::vector<Variable>{Variable("k"), Variable("t")}));
  // The two from the SELECT come first and the SUM from HAVING third, as all of them are computed
  // by the one Group.
  ASSERT_EQ(group.aggregates.size(), 3u);
  EXPECT_EQ(group.aggregates[0].variable, n.expression.variable);
  EXPECT_EQ(group.aggregates[0].aggregate.function, AggregateFunction::Count);
  // COUNT(*) has no argument, which is shown by the missing expression.
  EXPECT_FALSE(group.aggregates[0].aggregate.expression.has_value());
  EXPECT_TRUE(group.aggregates[1].aggregate.distinct);
  EXPECT_EQ(group.aggregates[1].aggregate.separator, "|");
  EXPECT_EQ(group.aggregates[2].aggregate.function, AggregateFunction::Sum);
  // ?t is bound below the Group, since it must exist before the solutions can be grouped by it.
  EXPECT_EQ(group.inner->get<Extend>().variable.name, "t");
}

TEST(SparqlParser, TellsBuiltInsFromCustomFunctions) {
  Query q = parse_ok(
      "ASK { FILTER(STRLEN(?x) = ex:f(?x, 1) && NOT EXISTS { ?x ex:p ?y } && ?x NOT IN (1, 2) "
      "&& BOUND(?x) && sameTerm(?x, ?y) && isURI(?x) && IF(?x, COALESCE(?y), -1)) }");
  std::vector<const Expression*> conjuncts;
  const Expression* e = &q.pattern.get<Filter>().expression;
  // && leans left, so the loop takes the right operand of each And and inserts it at the front,
  // which restores the written order. Six And nodes give six conjuncts, and the leftmost one is
  // added after the loop.
  while (e->kind == ExprKind::And) {
    conjuncts.insert(conjuncts.begin(), &e->operand(1));
    e = &e->operand(0);
  }
  conjuncts.insert(conjuncts.begin(), e);
  ASSERT_EQ(conjuncts.size(), 7u);
  const Expression& eq = *conjuncts[0];
  EXPECT_EQ(eq.operand(0).function, Function::StrLen);
  EXPECT_EQ(eq.operand(1).function, Function::Custom);
  // A custom call carries the function's IRI in term, as there is no built-in to name it.
  EXPECT_EQ(eq.operand(1).term, ex("f"));
  EXPECT_EQ(conjuncts[1]->kind, ExprKind::Not);
  EXPECT_EQ(conjuncts[1]->operand(0).kind, ExprKind::Exists);
  // NOT IN is a negated In, in the same way as NOT EXISTS above.
  EXPECT_EQ(conjuncts[2]->operand(0).kind, ExprKind::In);
  EXPECT_EQ(conjuncts[3]->kind, ExprKind::Bound);
  EXPECT_EQ(conjuncts[4]->kind, ExprKind::SameTerm);
  // isURI and isIRI are two spellings of one function.
  EXPECT_EQ(conjuncts[5]->function, Function::IsIri);
  EXPECT_EQ(conjuncts[6]->kind, ExprKind::If);
  // A sign directly before a number belongs to the literal, so this is no unary minus over 1.
  EXPECT_EQ(conjuncts[6]->operand(2).term, rdf::Term::typed_literal("-1", kXsd + "integer"));
}

TEST(SparqlParser, BlankNodesStayBlankAndFreshLabelsAvoidWrittenOnes) {
  Query q = parse_ok("SELECT * { _:b0 ex:p [ ex:q ?x ] . ?x ex:r (1 _:b0) }");
  const auto& triples = where_of(q).get<Bgp>().triples;
  // One triple inside the brackets, one with the brackets as its object, one for ex:r, and two for
  // each of the two list cells (first and rest): 1 + 1 + 1 + 4 = 7.
  ASSERT_EQ(triples.size(), 7u);
  EXPECT_TRUE(triples[0].subject.is_blank());
  // The brackets' own triple comes first. Its generated label must differ from b0, or two separate
  // nodes would merge into one.
  EXPECT_NE(triples[0].subject.term(), rdf::Term::blank("b0"));  // [ ] is fresh
  EXPECT_EQ(triples[1].subject.term(), rdf::Term::blank("b0"));
  EXPECT_EQ(triples[1].object, triples[0].subject);
  // Blank nodes match like variables but are not in scope, so SELECT * must not list them.
  for (const auto& v : in_scope_variables(where_of(q))) EXPECT_EQ(v.name, "x");
}

TEST(SparqlParser, UsesTheCallersBaseAndPrefixes) {
  ParseOptions options;
  options.base_iri = "http://base.example/dir/doc";
  options.prefixes = {{"sh", "http://www.w3.org/ns/shacl#"}, {"ex", "http://old.example/"}};
  auto q = parse_query("SELECT ?x { <../a> sh:path <#frag> ; ex:p $x }", options);
  ASSERT_TRUE(q.ok()) << q.error().message;
  const auto& triples = where_of(*q).get<Bgp>().triples;
  // ../a leaves /dir/ and gives /a, while #frag keeps the whole base, including its last segment
  // doc.
  EXPECT_EQ(triples[0].subject.term(), rdf::Term::iri("http://base.example/a"));
  EXPECT_EQ(triples[0].predicate.term(), rdf::Term::iri("http://www.w3.org/ns/shacl#path"));
  EXPECT_EQ(triples[0].object.term(), rdf::Term::iri("http://base.example/dir/doc#frag"));
  EXPECT_EQ(triples[1].predicate.term(), rdf::Term::iri("http://old.example/p"));
  // $x and ?x are the same variable; the mark is not part of the name.
  EXPECT_EQ(triples[1].object.variable().name, "x");
  EXPECT_EQ(q->base_iri, "http://base.example/dir/doc");

  auto redeclared = parse_query("BASE <http://other.example/> PREFIX ex: <n/> ASK { ex:a ex:b <c> }",
                                options);
  ASSERT_TRUE(redeclared.ok()) << redeclared.error().message;
  EXPECT_EQ(redeclared->pattern.get<Bgp>().triples[0].subject.term(),
            rdf::Term::iri("http://other.example/n/a"));
  EXPECT_EQ(redeclared->base_iri, "http://other.example/");
}

TEST(SparqlParser, TreatsTheCallersNamespacesLikeWrittenPrefixes) {
  // A relative namespace resolves against the base, as a PREFIX line would;
  // the written-back text must never carry a relative or unwritable IRI.
  ParseOptions options;
  options.base_iri = "http://base.example/dir/";
  options.prefixes = {{"", "ns/"}, {"ex", "http://example.org/"}};
  auto q = parse_query("ASK { :a ex:b :c }", options);
  ASSERT_TRUE(q.ok()) << q.error().message;
  const auto& t = q->pattern.get<Bgp>().triples[0];
  EXPECT_EQ(t.subject.term(), rdf::Term::iri("http://base.example/dir/ns/a"));
  EXPECT_EQ(t.predicate.term(), ex("b"));

  struct Case {
    const char* ns;
    const char* error;
  };
  const Case cases[] = {
      {"ns/", "relative namespace IRI <ns/> for prefix 'p:' without a base IRI"},
      {"", "relative namespace IRI <> for prefix 'p:' without a base IRI"},
      {"http://example.org/a b", "invalid namespace IRI for prefix 'p:'"},
      {"http://example.org/<x>", "invalid namespace IRI for prefix 'p:'"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.ns);
    ParseOptions bad;
    // No base is set here, which is why the relative "ns/" and the empty namespace are refused.
    // The other two cases are absolute but contain characters that may not stand inside < >.
    bad.prefixes = {{"p", c.ns}};
    auto r = parse_query("ASK { p:a p:b p:c }", bad);
    ASSERT_FALSE(r.ok());
    EXPECT_NE(r.error().message.find(c.error), std::string::npos) << r.error().message;
  }
}

// Parses the text without the helper's extra first line, so positions count from 1 in the text as
// shown. In the first case the '}' is the 24th character; for BIND the column points at the
// variable, not the keyword.
TEST(SparqlParser, RefusesBadQueriesWithPositions) {
  struct Case {
    const char* text;
    const char* error;
  };
  const Case cases[] = {
      {"SELECT * WHERE { ?s ?p }", "unexpected '}', expected a variable or an RDF term (line 1, column 24)"},
      {"SELECT * {\n  ?s nope:p ?o }", "unknown prefix 'nope:' (line 2, column 6)"},
      {"SELECT * { <rel> ?p ?o }", "relative IRI <rel> without a base IRI (line 1, column 12)"},
      {"SELECT * { ?s ?p \"open }", "unterminated string"},
      {"SELECT ?o { ?s ?p ?o } GROUP BY ?s", "variable ?o is not grouped"},
      {"SELECT * { ?s ?p ?o } GROUP BY ?s", "SELECT * is not allowed with GROUP BY"},
      {"SELECT * { ?s ?p ?o FILTER(COUNT(?o) > 1) }", "aggregate COUNT is not allowed here"},
      {"SELECT (SUM(MAX(?o)) AS ?x) { ?s ?p ?o }", "aggregate MAX is not allowed here"},
      {"SELECT * { ?s ?p ?o BIND(1 AS ?o) }", "BIND variable ?o is already in scope (line 1, column 31)"},
      {"SELECT (1 AS ?x) (2 AS ?x) {}", "variable ?x is already in scope"},
      {"SELECT * { _:a ?p ?o { _:a ?q ?r } }", "blank node _:a is used in two graph patterns"},
      {"SELECT * { VALUES (?a ?b) { (1) } }", "VALUES row has 1 values for 2 variables"},
      {"SELECT * { FILTER(STRLEN(?a, ?b)) }", "wrong number of arguments for STRLEN"},
      {"SELECT * { } LIMIT 99999999999999999999999", "number too large"},
      {"ASK { ?s ?p ?o ?s ?p ?o }", "expected '.'"},
      {"ASK {} extra", "expected end of query"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    auto q = parse_query(c.text);
    ASSERT_FALSE(q.ok());
    // Looks for a part of the message, so cases may leave out the position.
    EXPECT_NE(q.error().message.find(c.error), std::string::npos) << q.error().message;
  }
  ParseOptions bad_base;
  // The base is checked up front: the query is refused although it contains no IRI that would need
  // it.
  bad_base.base_iri = "not absolute";
  auto q = parse_query("ASK {}", bad_base);
  ASSERT_FALSE(q.ok());
  EXPECT_NE(q.error().message.find("invalid base IRI"), std::string::npos);
}

TEST(SparqlParser, ChecksVariableNamesByTheGrammar) {
  struct Case {
    const char* name;
    bool valid;
  };
  const Case cases[] = {{"this", true},  {"PATH", true},  {"_x", true},   {"1a", true},
                        {"é\u00b7x", true}, {"", false},   {"a-b", false}, {"a.b", false},
                        {"\u00b7a", false}, {".agg0", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(is_valid_variable_name(c.name), c.valid);
  }
}

}  // namespace
}  // namespace vezuzo::sparql
