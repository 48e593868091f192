/*
 * Checks which predicates a rule's footprint says it reads, and whether such a footprint meets a
 * given set of predicates. The table test runs each rule through two functions: the body footprint
 * covers selector and conditions, and the whole footprint adds what the head reads. Results are
 * compared as sorted text. The remaining tests use very long shape chains and deep query patterns
 * to pin down where a walk must succeed and where it must give up.
 */
#include "opt/footprint.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "opt_fixtures.h"

namespace vezuzo::opt {
namespace {

using algebra::NodeExpr;
using algebra::Path;
using algebra::Rule;
using algebra::RuleHead;
using algebra::Selector;
using algebra::Shape;
using algebra::ShapeArena;
using algebra::ShapeId;
using testing::ex;
using testing::pred;

// "all" or the sorted local names, "a b c".
std::string describe(const PredicateFootprint& f) {
  // The flag outranks the list: a footprint with both the flag and some names still prints "all".
  if (f.all_predicates) return "all";
  std::vector<std::string> names;
  for (const std::string& p : f.predicates) {
    std::string name = algebra::compact_iri(testing::ex_prefixes(), p);
    // Only ex: is cut off, so "ex:a" becomes "a" while "rdf:type" keeps its prefix.
    names.push_back(name.rfind("ex:", 0) == 0 ? name.substr(3) : name);
  }
  // Sorting the shortened names keeps the expected text independent of the set's iteration order.
  std::sort(names.begin(), names.end());
  std::string out;
  for (const auto& n : names) out += (out.empty() ? "" : " ") + n;
  return out;
}

Rule make_rule(Selector selector, std::vector<ShapeId> conditions, RuleHead head) {
  Rule r;
  r.selector = std::move(selector);
  r.conditions = std::move(conditions);
  r.head = std::move(head);
  return r;
}

RuleHead triple_to(NodeExpr object) {
  return RuleHead::Triple{NodeExpr(), NodeExpr::make_constant(ex("w")), std::move(object)};
}

// The template's ex:r is only written, so no expected footprint contains an r.
RuleHead construct(const char* where) {
  return RuleHead::Sparql{{std::string("CONSTRUCT { $this <http://ex/r> ?x } WHERE ") + where}};
}

TEST(Footprint, RulesAndBodies) {
  ShapeArena arena;
  // Ids follow the order of the pushes, and the shapes below name 3, 5 and 6 as literals to refer
  // to themselves. A push added in between would redirect those references.
  ShapeId closed = arena.push(Shape::Closed{});                                 // 0
  ShapeId sparql = arena.push(Shape::Sparql{});                                 // 1
  ShapeId klass = arena.push(Shape::TestConst{ex("C")});                        // 2
  ShapeId self = arena.push(Shape::Not{3});                                     // 3
  // The first version of shape 3 only reserves the id. The Eq shape is pushed within this call and
  // becomes 4, after which 3 is replaced by a conjunction that contains itself.
  arena.set(self, Shape::And{{self, arena.push(Shape::Eq{pred("e"), ex("f")})}});  // 3 = And(3, 4)
  ShapeId filtered = arena.push(Shape::Expression{NodeExpr::make_filter(NodeExpr(), 5)});  // 5 filters itself
  ShapeId counted = arena.push(Shape::Count{pred("n"), 1, {}, 6});              // 6 counts itself
  Path cls = algebra::class_membership_path();
  struct Case {
    const char* name;
    Rule rule;
    std::string body;
    std::string whole;
  };
  std::vector<Case> cases = {
      {"sparql target", make_rule(Selector::Sparql{{"SELECT ?this {}"}}, {}, triple_to(NodeExpr())), "all", "all"},
      {"closed condition", make_rule(Selector::HasOut{ex("s")}, {closed}, triple_to(NodeExpr())), "all", "all"},
      {"sparql condition", make_rule(Selector::HasIn{ex("s")}, {sparql}, triple_to(NodeExpr())), "all", "all"},
      {"class selector", make_rule(Selector::HasPath{cls, klass}, {}, triple_to(NodeExpr())), "rdf:type rdfs:subClassOf", "rdf:type rdfs:subClassOf"},
      {"star selector", make_rule(Selector::HasPath{Path::make_seq({Path::make_star(pred("a")), Path::make_star(pred("b"))}), klass}, {}, triple_to(NodeExpr())), "all", "all"},
      {"self-referring conditions",
       make_rule(Selector::IsConst{ex("x")}, {self, filtered, counted, self}, triple_to(NodeExpr())), "e f n", "e f n"},
      {"path head", make_rule(Selector::HasOut{ex("s")}, {}, triple_to(NodeExpr::make_path(Path::make_seq({pred("a"), pred("b")})))), "s", "a b s"},
      {"function head", make_rule(Selector::HasOut{ex("s")}, {}, triple_to(NodeExpr::make_function(ex("f"), {}))), "s", "all"},
      {"filter head reaches a shape", make_rule(Selector::HasOut{ex("s")}, {}, triple_to(NodeExpr::make_filter(NodeExpr(), self))), "s", "e f s"},
      {"construct", make_rule(Selector::HasOut{ex("s")}, {}, construct("{ $this <http://ex/p> ?x . FILTER EXISTS { ?x <http://ex/q> ?y } }")), "s", "p q s"},
      {"construct with variable predicate", make_rule(Selector::HasOut{ex("s")}, {}, construct("{ $this ?p ?x }")), "s", "all"},
      {"construct with negated set", make_rule(Selector::HasOut{ex("s")}, {}, construct("{ $this !<http://ex/p> ?x }")), "s", "all"},
      {"construct with service", make_rule(Selector::HasOut{ex("s")}, {}, construct("{ SERVICE <http://ex/e> { $this <http://ex/p> ?x } }")), "s", "all"},
      {"construct with paths, optional, graph and values",
       make_rule(Selector::HasOut{ex("s")}, {}, construct("{ $this ^<http://ex/p>+ ?x OPTIONAL { ?x <http://ex/q> ?z } GRAPH ?g { ?x <http://ex/g> ?z } VALUES ?z { 1 } } ORDER BY ?x")),
       "s", "g p q s"},
      {"unparsable construct", make_rule(Selector::HasOut{ex("s")}, {}, RuleHead::Sparql{{"CONSTRUCT {"}}), "s", "all"},
      {"not a construct", make_rule(Selector::HasOut{ex("s")}, {}, RuleHead::Sparql{{"SELECT * {}"}}), "s", "all"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(describe(rule_body_footprint(c.rule, arena)), c.body);
    EXPECT_EQ(describe(rule_footprint(c.rule, arena)), c.whole);
  }
}

TEST(Footprint, Intersects) {
  PredicateFootprint empty;
  EXPECT_FALSE(footprint_intersects(empty, {"http://ex/a"}));
  // Two empty sets don't meet, whereas a footprint of all predicates below meets even an empty
  // set.
  EXPECT_FALSE(footprint_intersects(empty, {}));
  PredicateFootprint all;
  all.all_predicates = true;
  EXPECT_TRUE(footprint_intersects(all, {}));
  PredicateFootprint some;
  some.predicates = {"a", "b", "c"};
  EXPECT_TRUE(footprint_intersects(some, {"c"}));
  // This set is larger than the footprint and the one before is smaller, so the answer must not
  // depend on which side is iterated.
  EXPECT_TRUE(footprint_intersects(some, {"x", "y", "z", "w", "b"}));
  EXPECT_FALSE(footprint_intersects(some, {"x"}));
}

TEST(Footprint, DeepShapesUseNoCallStack) {
  ShapeArena arena;
  arena.push(Shape::Eq{pred("e"), ex("f")});
  // Shape i negates shape i - 1, so 99,999 negations lie between the starting shape and the Eq at
  // id 0. One call frame per level could exhaust the stack.
  for (ShapeId i = 1; i < 100000; ++i) arena.push(Shape::Not{i - 1});
  Rule r = make_rule(Selector::IsConst{ex("x")}, {static_cast<ShapeId>(arena.size() - 1)}, triple_to(NodeExpr()));
  EXPECT_EQ(describe(rule_footprint(r, arena)), "e f");  // the written predicate is not read
}

TEST(Footprint, DeepestParsableConstructIsWalked) {
  std::string where = "{ $this <http://ex/p> ?o ";
  for (int i = 0; i < 1990; ++i) where += "OPTIONAL { ?o <http://ex/q> ?x } ";
  where += "}";
  Rule r = make_rule(Selector::HasOut{ex("s")}, {}, construct(where.c_str()));
  // An empty arena is enough, since the rule has no conditions and its head is a query; "s" comes
  // from the selector.
  EXPECT_EQ(describe(rule_footprint(r, ShapeArena{})), "p q s");
}

TEST(Footprint, TreesDeeperThanTheParserMakesReadAnyPredicate) {
  sparql::GraphPattern deep = sparql::GraphPattern::bgp(
      {{sparql::Variable("s"), ex("p"), sparql::Variable("o")}});
  for (int i = 0; i < 5000; ++i) deep = sparql::GraphPattern::join(std::move(deep), sparql::GraphPattern());
  std::unordered_set<std::string> read;
  EXPECT_FALSE(pattern_footprint(deep, read));
  sparql::GraphPattern shallow = sparql::GraphPattern::bgp(
      {{sparql::Variable("s"), ex("p"), sparql::Variable("o")}});
  // With 3000 joins the walk must still succeed and with 5000 it must fail, so the depth limit has
  // to lie between them.
  for (int i = 0; i < 3000; ++i) shallow = sparql::GraphPattern::join(std::move(shallow), sparql::GraphPattern());
  EXPECT_TRUE(pattern_footprint(shallow, read));
  // The set is shared with the failed walk above. Both trees hold ex:p alone, so anything left
  // over from that walk can't change this result.
  EXPECT_EQ(read, (std::unordered_set<std::string>{"http://ex/p"}));
}

}  // namespace
}  // namespace vezuzo::opt
