/*
 * Checks which predicates, directions and graphs the access analysis reports for selectors,
 * shapes, embedded queries, functions and rules. Most tests build a schema in memory, run
 * analyze_access over it and compare the read sets of the resulting units as short strings. Units
 * are picked by position: statements come before functions, and a closing unit of kind Other
 * follows them. The last test skips the schema and hands a query pattern straight to the walker.
 */
#include "opt/access.h"

#include <gtest/gtest.h>

#include "opt/access_query.h"
#include "opt_fixtures.h"

namespace vezuzo::opt {
namespace {

using algebra::NodeExpr;
using algebra::Path;
using algebra::Rule;
using algebra::RuleHead;
using algebra::Schema;
using algebra::Selector;
using algebra::Shape;
using algebra::ShapeId;
using testing::ex;
using testing::pred;

// "{ex:p, ex:q} forward inverse scan any zero opaque", flags only when set.
std::string describe(const AccessSet& s) {
  std::string out = "{";
  bool first = true;
  // Names appear in the iteration order of the set, and the expected strings rely on that order,
  // as in "{ex:fq, ex:p}".
  for (const std::string& p : s.predicates) {
    if (!first) out += ", ";
    first = false;
    out += algebra::compact_iri(testing::ex_prefixes(), p);
  }
  out += "}";
  if (s.forward) out += " forward";
  if (s.inverse) out += " inverse";
  if (s.scan) out += " scan";
  if (s.any_predicate) out += " any";
  if (s.zero_length) out += " zero";
  if (s.opaque) out += " opaque";
  return out;
}

// What a read set looks like when it can't be narrowed: no predicate is named, and scan, any and
// opaque are set while the direction flags stay off.
constexpr const char* kOpaque = "{} scan any opaque";

// The schema is taken by value, so each call starts from its own arena. The HasPath cases name
// shape 0, which is the shape pushed here as long as the schema arrives with an empty arena.
AccessSummary analyze_one(Selector selector, Shape shape, Schema s = testing::ex_schema()) {
  ShapeId id = s.arena.push(std::move(shape));
  testing::add_statement(s, std::move(selector), id);
  return analyze_access(s, {});
}

TEST(Access, StatementReads) {
  struct Case {
    const char* name;
    Selector selector;
    Shape shape;
    std::string data;
  };
  Path p = pred("p");
  // A path that ends in a constant is read from the constant's side, so ^ex:p becomes a forward
  // read of ex:p. With a node kind test at the end there is nothing to start from, and the same
  // path stays inverse. In "equals", ^ex:p gives the inverse flag and the compared ex:q the
  // forward one.
  std::vector<Case> cases = {
      {"has out", Selector::HasOut{ex("p")}, Shape::Top{}, "{ex:p} forward"},
      {"has in", Selector::HasIn{ex("p")}, Shape::Top{}, "{ex:p} inverse"},
      {"is const", Selector::IsConst{ex("x")}, Shape::Top{}, "{}"},
      {"path to constant walks back", Selector::HasPath{Path::make_inverse(p), 0},
       Shape::TestConst{ex("c")}, "{ex:p} forward"},
      {"path to a shape", Selector::HasPath{Path::make_inverse(p), 0}, Shape::TestKind{},
       "{ex:p} inverse"},
      {"star path", Selector::HasPath{Path::make_star(p), 0}, Shape::TestKind{}, "{ex:p} forward zero"},
      {"closed", Selector::IsConst{ex("x")}, Shape::Closed{}, "{} forward any"},
      {"pending", Selector::IsConst{ex("x")}, Shape::Pending{}, kOpaque},
      {"equals", Selector::IsConst{ex("x")}, Shape::Eq{Path::make_inverse(p), ex("q")},
       "{ex:p, ex:q} forward inverse"},
      {"unique lang", Selector::IsConst{ex("x")}, Shape::UniqueLang{p}, "{ex:p} forward"},
      {"count", Selector::IsConst{ex("x")}, Shape::Count{Path::make_seq({p, pred("q")}), 1, {}, 0},
       "{ex:p, ex:q} forward"},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    AccessSummary summary = analyze_one(c.selector, c.shape);
    // Fatal on purpose: the checks below index both units.
    ASSERT_EQ(summary.units.size(), 2u);
    EXPECT_EQ(summary.units[0].owner, (AccessOwner{AccessOwner::Kind::Statement, 0, {}}));
    EXPECT_EQ(describe(summary.units[0].data), c.data);
    EXPECT_EQ(describe(summary.units[0].shapes_graph), "{}");
    // The Other unit is opaque on both graphs in every case, even when the statement itself reads
    // nothing, as in "is const".
    const AccessUnit& other = summary.units[1];
    EXPECT_EQ(other.owner.kind, AccessOwner::Kind::Other);
    EXPECT_EQ(describe(other.data), kOpaque);
    EXPECT_EQ(describe(other.shapes_graph), kOpaque);
  }
}

// The same selector and shape give a unit that reads ex:p forward in StatementReads, because that
// walk begins at the constant. The path table describes the path as written, from its start, so
// ^ex:p is inverse here. The two must not be mixed up when a path entry is reused.
TEST(Access, PathTableHoldsForwardReads) {
  AccessSummary summary =
      analyze_one(Selector::HasPath{Path::make_inverse(pred("p")), 0}, Shape::TestConst{ex("c")});
  ASSERT_EQ(summary.paths.size(), 1u);
  EXPECT_EQ(describe(summary.paths[0].reads), "{ex:p} inverse");
  EXPECT_EQ(summary.units[0].path_indices, (std::vector<std::uint64_t>{0}));
}

TEST(Access, SharedPathsAndQueriesAreAnalysedOnce) {
  Schema s = testing::ex_schema();
  algebra::SparqlConstraint c;
  c.query = "SELECT ?this WHERE { ?this <http://ex/p> ?o }";
  ShapeId sq = s.arena.push(Shape::Sparql{c});
  ShapeId count = s.arena.push(Shape::Count{pred("q"), 1, {}, sq});
  // The query shape is reached three times from the first statement, twice through the repeated
  // count's qualifier and once directly, and once more from the second statement. One query entry
  // and one path entry must still be enough.
  ShapeId both = s.arena.push(Shape::And{{count, count, sq}});
  testing::add_statement(s, Selector::IsConst{ex("x")}, both);
  testing::add_statement(s, Selector::IsConst{ex("y")}, sq);
  AccessSummary summary = analyze_access(s, {});
  ASSERT_EQ(summary.queries.size(), 1u);
  EXPECT_TRUE(summary.queries[0].parsed.has_value());
  EXPECT_EQ(summary.units[0].query_indices, (std::vector<std::uint64_t>{0}));
  EXPECT_EQ(summary.units[1].query_indices, (std::vector<std::uint64_t>{0}));
  EXPECT_EQ(summary.units[0].path_indices, (std::vector<std::uint64_t>{0}));
  // The forward flag comes from counting over ex:q; scan comes from the query, whose ex:p pattern
  // has variables at both ends.
  EXPECT_EQ(describe(summary.units[0].data), "{ex:p, ex:q} forward scan");
}

TEST(Access, QueryReads) {
  struct Case {
    const char* name;
    const char* query;
    std::string data;
    std::string shapes;
  };
  // A fixed subject gives a forward read, a fixed object an inverse read, and variables at both
  // ends a scan. A blank node counts as fixed. A graph that can't be told apart keeps ex:p but
  // adds any and opaque, and makes the shapes graph opaque too; SERVICE affects the data side
  // alone. In "paths", ^ex:p gives inverse, ex:q* gives forward and zero, and no scan is set
  // although both ends are variables.
  std::vector<Case> cases = {
      {"scan", "SELECT * { ?s <http://ex/p> ?o }", "{ex:p} scan", "{}"},
      {"constant subject", "SELECT * { <http://ex/s> <http://ex/p> ?o }", "{ex:p} forward", "{}"},
      {"constant object", "SELECT * { ?s <http://ex/p> 1 }", "{ex:p} inverse", "{}"},
      {"blank node is not a variable", "SELECT * { _:b <http://ex/p> ?o }", "{ex:p} forward", "{}"},
      {"variable predicate", "SELECT * { $this ?p ?o }", "{} scan any", "{}"},
      {"shapes graph by iri", "SELECT * { GRAPH <urn:x-shacl:shapes-graph> { ?s <http://ex/p> ?o } }",
       "{}", "{ex:p} scan"},
      {"shapes graph by variable", "SELECT * { GRAPH $shapesGraph { ?s <http://ex/p> ?o } }", "{}",
       "{ex:p} scan"},
      {"another graph", "SELECT * { GRAPH ?g { ?s <http://ex/p> ?o } }", "{ex:p} scan any opaque",
       kOpaque},
      {"from", "SELECT * FROM <http://ex/g> { ?s <http://ex/p> ?o }", "{ex:p} scan any opaque", kOpaque},
      {"service", "SELECT * { SERVICE <http://ex/e> { ?s <http://ex/p> ?o } }", kOpaque, "{}"},
      {"negated property set", "SELECT * { ?s !<http://ex/p> ?o }", kOpaque, "{}"},
      {"paths", "SELECT * { ?s ^<http://ex/p>/<http://ex/q>* ?o }", "{ex:p, ex:q} forward inverse zero",
       "{}"},
      {"exists and optional filter",
       "SELECT * { ?s <http://ex/p> ?o OPTIONAL { ?o <http://ex/q> ?z FILTER(?z) } "
       "FILTER NOT EXISTS { ?o <http://ex/r> <http://ex/c> } }",
       "{ex:p, ex:q, ex:r} inverse scan", "{}"},
      {"values only", "SELECT * { VALUES ?x { 1 } }", "{}", "{}"},
      {"unparsable", "SELECT WHERE {", kOpaque, kOpaque},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    algebra::SparqlConstraint constraint;
    constraint.query = c.query;
    AccessSummary summary = analyze_one(Selector::IsConst{ex("x")}, Shape::Sparql{constraint});
    EXPECT_EQ(describe(summary.units[0].data), c.data);
    EXPECT_EQ(describe(summary.units[0].shapes_graph), c.shapes);
    // A query that fails to parse still gets its entry in the table, with parsed left empty, so
    // queries[0] exists in all cases.
    EXPECT_EQ(summary.queries[0].parsed.has_value(), std::string(c.name) != "unparsable");
  }
}

TEST(Access, FunctionCallsCloseTransitively) {
  Schema s = testing::ex_schema();
  algebra::SparqlConstraint c;
  c.query = "SELECT * { ?s <http://ex/p> ?o FILTER(<http://ex/f>(?o)) }";
  ShapeId calls_f = s.arena.push(Shape::Sparql{c});
  c.query = "SELECT * { ?s <http://ex/p> ?o FILTER(<http://ex/unknown>(?o)) }";
  ShapeId calls_unknown = s.arena.push(Shape::Sparql{c});
  testing::add_statement(s, Selector::IsConst{ex("x")}, calls_f);
  testing::add_statement(s, Selector::IsConst{ex("x")}, calls_unknown);
  // f calls g, and g calls itself, so collecting reads through calls has to stop at functions
  // already seen.
  std::vector<SparqlFunctionSource> functions = {
      {"http://ex/f", "SELECT ?r { ?r <http://ex/fq> ?y FILTER(<http://ex/g>(?y)) }"},
      {"http://ex/g", "SELECT ?r { GRAPH $shapesGraph { <http://ex/a> <http://ex/gq> ?r } FILTER(<http://ex/g>(?r)) }"},
  };
  AccessSummary summary = analyze_access(s, functions);
  // Two statements, two functions and the closing unit.
  ASSERT_EQ(summary.units.size(), 5u);
  EXPECT_EQ(summary.units[2].owner, (AccessOwner{AccessOwner::Kind::Function, 0, "http://ex/f"}));
  // ex:p is the statement's own read and ex:fq comes from the body of f. The read of ex:gq arrives
  // through g, two calls away, and lands in the shapes graph because g reads inside GRAPH
  // $shapesGraph.
  EXPECT_EQ(describe(summary.units[0].data), "{ex:fq, ex:p} scan");
  EXPECT_EQ(describe(summary.units[0].shapes_graph), "{ex:gq} forward");
  // Lists direct calls only; g adds to the read sets above but isn't named here.
  EXPECT_EQ(summary.units[0].functions, (std::set<std::string>{"http://ex/f"}));
  // A call to an undeclared function keeps the known ex:p and adds any and opaque, as its body
  // could read anything.
  EXPECT_EQ(describe(summary.units[1].data), "{ex:p} scan any opaque");
  EXPECT_EQ(describe(summary.units[1].shapes_graph), kOpaque);
  EXPECT_EQ(describe(summary.units[3].shapes_graph), "{ex:gq} forward");
}

TEST(Access, Rules) {
  Schema s = testing::ex_schema();
  // The qualifier 0 is a placeholder: the shape's own id is known only once push has returned, and
  // set then closes the loop.
  ShapeId cond = s.arena.push(Shape::Count{pred("c"), 1, {}, 0});
  s.arena.set(cond, Shape::Count{pred("c"), 1, {}, cond});  // refers to itself
  auto rule = [](Selector sel, std::vector<ShapeId> conds, RuleHead head, bool off = false) {
    Rule r;
    r.selector = std::move(sel);
    r.conditions = std::move(conds);
    r.head = std::move(head);
    r.deactivated = off;
    return r;
  };
  auto triple = [](NodeExpr p, NodeExpr o = NodeExpr()) {
    return RuleHead{RuleHead::Triple{NodeExpr(), std::move(p), std::move(o)}};
  };
  s.rules.push_back(rule(Selector::HasOut{ex("s")}, {cond, cond},
                         triple(NodeExpr::make_constant(ex("w")), NodeExpr::make_path(pred("o")))));
  // Switched off by the last argument, so this rule gets no unit.
  s.rules.push_back(rule(Selector::IsConst{ex("x")}, {}, triple(NodeExpr::make_constant(ex("w"))), true));
  // The predicate is computed from a path, so the written predicate can't be known in advance and
  // writes_any is expected.
  s.rules.push_back(rule(Selector::IsConst{ex("x")}, {}, triple(NodeExpr::make_path(pred("w")))));
  // A literal can't serve as a predicate, and this head also falls back to writes_any.
  s.rules.push_back(rule(Selector::IsConst{ex("x")}, {},
                         triple(NodeExpr::make_constant(rdf::Term::literal("w")),
                                NodeExpr::make_function(ex("fn"), {}))));
  s.rules.push_back(rule(Selector::IsConst{ex("x")}, {},
                         RuleHead::Sparql{{"CONSTRUCT { $this <http://ex/w1> ?o . ?o <http://ex/w2> 1 } "
                                           "WHERE { $this <http://ex/r> ?o }"}}));
  s.rules.push_back(rule(Selector::IsConst{ex("x")}, {},
                         RuleHead::Sparql{{"CONSTRUCT { $this ?p ?o } WHERE { $this ?p ?o }"}}));
  s.rules.push_back(rule(Selector::IsConst{ex("x")}, {}, RuleHead::Sparql{{"SELECT * {}"}}));
  s.rules.push_back(rule(Selector::IsConst{ex("x")}, {}, RuleHead::Sparql{{"CONSTRUCT {"}}));
  AccessSummary summary = analyze_access(s, {});
  ASSERT_EQ(summary.units.size(), 8u);
  // Owner indices are positions in s.rules, not in units. Rule 1 is missing, so units[1] belongs
  // to rule 2, and all later checks are shifted by one in the same way. The loop stops before the
  // closing unit.
  std::vector<std::uint64_t> owners;
  for (std::size_t i = 0; i + 1 < summary.units.size(); ++i) owners.push_back(summary.units[i].owner.index);
  EXPECT_EQ(owners, (std::vector<std::uint64_t>{0, 2, 3, 4, 5, 6, 7}));
  const AccessUnit& first = summary.units[0];
  EXPECT_EQ(first.writes, (std::set<std::string>{"http://ex/w"}));
  EXPECT_FALSE(first.writes_any);
  EXPECT_EQ(describe(first.data), "{ex:c, ex:o, ex:s} forward");
  // The two entries stand for ex:c and ex:o; ex:s comes from a HasOut selector, which holds a
  // plain predicate and no path.
  EXPECT_EQ(first.path_indices, (std::vector<std::uint64_t>{0, 1}));  // the shared condition once
  EXPECT_TRUE(summary.units[1].writes_any);
  EXPECT_TRUE(summary.units[2].writes_any);
  EXPECT_EQ(summary.units[2].functions, (std::set<std::string>{"http://ex/fn"}));
  EXPECT_EQ(describe(summary.units[2].data), kOpaque);  // an undeclared function
  // Both predicates come from the CONSTRUCT template. They are writes only and don't show up in
  // the read set below.
  EXPECT_EQ(summary.units[3].writes, (std::set<std::string>{"http://ex/w1", "http://ex/w2"}));
  EXPECT_FALSE(summary.units[3].writes_any);
  EXPECT_EQ(describe(summary.units[3].data), "{ex:r} scan");  // $this is a variable in the text
  EXPECT_TRUE(summary.units[4].writes_any);
  EXPECT_TRUE(summary.units[5].writes_any);
  EXPECT_TRUE(summary.units[6].writes_any);
  EXPECT_EQ(describe(summary.units[6].data), kOpaque);
}

TEST(Access, DeepestParsableQueryIsWalked) {
  // A left-deep chain of OPTIONALs as deep as the parser accepts.
  std::string query = "SELECT * { ?s <http://ex/p> ?o ";
  // Each OPTIONAL takes everything before it as its left operand, so the tree grows one level per
  // round.
  for (int i = 0; i < 1990; ++i) query += "OPTIONAL { ?o <http://ex/q> ?x } ";
  query += "}";
  algebra::SparqlConstraint constraint;
  constraint.query = query;
  AccessSummary summary = analyze_one(Selector::IsConst{ex("x")}, Shape::Sparql{constraint});
  // Separates the two limits: if the parser refused the query, the read set would be opaque for a
  // reason that has nothing to do with the walker.
  ASSERT_TRUE(summary.queries[0].parsed.has_value());
  EXPECT_EQ(describe(summary.units[0].data), "{ex:p, ex:q} scan");
}

TEST(Access, TreesDeeperThanTheParserMakesAreOpaque) {
  sparql::GraphPattern deep = sparql::GraphPattern::bgp(
      {{sparql::Variable("s"), ex("p"), sparql::Variable("o")}});
  // Built by hand because query text this deep would not get through the parser. The one real
  // pattern ends up beneath 5000 joins.
  for (int i = 0; i < 5000; ++i) deep = sparql::GraphPattern::join(std::move(deep), sparql::GraphPattern());
  QueryAccess access;
  walk_query_pattern(deep, GraphContext::Default, access);
  // Past the depth limit the result must be opaque for both graphs, although the walk started in
  // the default one; a partial answer would hide reads.
  EXPECT_EQ(describe(access.data), kOpaque);
  EXPECT_EQ(describe(access.shapes_graph), kOpaque);
}

}  // namespace
}  // namespace vezuzo::opt
