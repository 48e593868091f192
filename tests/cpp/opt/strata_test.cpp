/*
 * Exercises the split of a shape arena into strongly connected components, their order, and the
 * search for recursion through negation. The tests push shapes by hand, so a shape's id is its
 * push position, and a reference may name a later shape or the shape itself. compute_strata then
 * runs on the schema and its components are compared with literal member lists. The last two tests
 * look at error texts, where the schema's names and sources decide how a member is labelled.
 */
#include "opt/strata.h"

#include <gtest/gtest.h>

#include "algebra/node_expr.h"
#include "opt_fixtures.h"

namespace vezuzo::opt {
namespace {

using algebra::NodeExpr;
using algebra::Path;
using algebra::Schema;
using algebra::Shape;
using testing::ex;
using testing::ex_schema;
using testing::pred;

// Keeps the order of the components, so comparing the result checks the evaluation order as well
// as the split.
std::vector<std::vector<ShapeId>> members_of(const Strata& strata) {
  std::vector<std::vector<ShapeId>> out;
  for (const auto& c : strata.components) out.push_back(c.members);
  return out;
}

// Gives the list of member lists that format_non_stratifiable_error takes.
std::vector<std::vector<ShapeId>> failing(const Strata& strata) {
  std::vector<std::vector<ShapeId>> out;
  for (const auto& c : strata.components) {
    if (!c.consistent) out.push_back(c.members);
  }
  return out;
}

TEST(Strata, EmptyArenaIsStratifiable) {
  Strata strata = compute_strata(Schema{});
  EXPECT_TRUE(strata.components.empty());
  EXPECT_TRUE(strata.stratifiable);
}

TEST(Strata, DependenciesInIdOrderWithSignsAndDuplicates) {
  Schema s = ex_schema();
  auto& a = s.arena;
  ShapeId leaf = a.push(Shape::TestConst{ex("a")});                               // 0
  a.push(Shape::Annotated{algebra::Severity::warning(), nullptr, leaf});           // 1
  a.push(Shape::Not{leaf});                                                        // 2
  // The repeated member must give two equal edges: duplicates are kept.
  a.push(Shape::And{{leaf, leaf}});                                                // 3
  // A min bound gives a positive edge, even at 0, and a max bound a negative one, so this count
  // yields both {4, 0, false} and {4, 0, true}.
  a.push(Shape::Count{pred("p"), 0, 4, leaf});                                     // 4
  // Without bounds a count depends on nothing: no edge from 5 is expected.
  a.push(Shape::Count{pred("p"), std::nullopt, std::nullopt, leaf});               // 5
  // The outer filter names shape 0 and the inner one shape 2; both edges are positive.
  a.push(Shape::Expression{NodeExpr::make_filter(NodeExpr::make_filter(NodeExpr(), 2), leaf)});  // 6
  a.push(Shape::Sparql{});                                                         // 7
  // An entry reads from, to, negative.
  std::vector<ShapeDependency> want = {
      {1, 0, false}, {2, 0, true},  {3, 0, false}, {3, 0, false},
      {4, 0, false}, {4, 0, true},  {6, 0, false}, {6, 2, false}};
  EXPECT_EQ(shape_dependencies(a), want);
}

// The recursive flags run parallel to components; an empty failing list means the schema must be
// stratifiable.
struct StrataCase {
  const char* name;
  std::function<void(algebra::ShapeArena&)> build;
  std::vector<std::vector<ShapeId>> components;
  std::vector<bool> recursive;
  std::vector<std::vector<ShapeId>> failing;
};

TEST(Strata, ComponentsOrderAndConsistency) {
  // A component fails when a cycle in it crosses an odd number of negative edges. A count of
  // itself with bounds 1 and 2 has a positive and a negative self-edge, and the negative one alone
  // is an odd cycle. With min 0 only the positive edge is there, so the component is recursive but
  // consistent.
  std::vector<StrataCase> cases = {
      {"leaf alone", [](auto& a) { a.push(Shape::Top{}); }, {{0}}, {false}, {}},
      {"not of itself", [](auto& a) { a.push(Shape::Not{0}); }, {{0}}, {true}, {{0}}},
      {"each the not of the other",
       [](auto& a) {
         // 0 -> 1 -> 0 crosses two negations, an even number.
         a.push(Shape::Not{1});
         a.push(Shape::Not{0});
       },
       {{0, 1}}, {true}, {}},
      {"positive cycle through and and or",
       [](auto& a) {
         // Shape 2 is outside the cycle, and comes first because shape 0 depends on it.
         a.push(Shape::And{{1, 2}});
         a.push(Shape::Or{{0}});
         a.push(Shape::TestKind{});
       },
       {{2}, {0, 1}}, {false, true}, {}},
      {"count with both bounds on its own component",
       [](auto& a) { a.push(Shape::Count{pred("p"), 1, 2, 0}); }, {{0}}, {true}, {{0}}},
      {"count with only a max on itself",
       [](auto& a) { a.push(Shape::Count{pred("p"), std::nullopt, 2, 0}); }, {{0}}, {true}, {{0}}},
      {"count with min 0 on itself is positive",
       [](auto& a) { a.push(Shape::Count{pred("p"), 0, std::nullopt, 0}); }, {{0}}, {true}, {}},
      {"count with max through a not is even",
       [](auto& a) {
         // The max edge and the Not make two negations on the cycle.
         a.push(Shape::Count{pred("p"), std::nullopt, 0, 1});
         a.push(Shape::Not{0});
       },
       {{0, 1}}, {true}, {}},
      {"not of a later leaf comes after it",
       [](auto& a) {
         a.push(Shape::Not{1});
         a.push(Shape::Top{});
       },
       {{1}, {0}}, {false, false}, {}},
      {"equal levels by smallest member",
       [](auto& a) {
         // Shapes 2 and 3 are at the lowest level. Above them 0 precedes 1 by id, although 0 rests
         // on 3 and 1 on 2.
         a.push(Shape::Not{3});
         a.push(Shape::Not{2});
         a.push(Shape::Top{});
         a.push(Shape::Top{});
       },
       {{2}, {3}, {0}, {1}}, {false, false, false, false}, {}},
      {"level is the longest path",
       [](auto& a) {
         // The direct edge to 3 would put shape 0 beside shape 2; the three-step path puts it
         // last, after shape 1, which it needs.
         a.push(Shape::And{{1, 3}});  // 0 -> 1 -> 2 -> 3, and 0 -> 3
         a.push(Shape::Not{2});
         a.push(Shape::Not{3});
         a.push(Shape::Closed{});
       },
       {{3}, {2}, {1}, {0}}, {false, false, false, false}, {}},
      {"sparql, tests, paths, closed and pending make no edges",
       [](auto& a) {
         a.push(Shape::Sparql{});
         a.push(Shape::Closed{});
         a.push(Shape::Pending{});
         a.push(Shape::Eq{pred("p"), ex("q")});
       },
       {{0}, {1}, {2}, {3}}, {false, false, false, false}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh arena per case makes the ids start at 0 again.
    Schema s = ex_schema();
    c.build(s.arena);
    Strata strata = compute_strata(s);
    EXPECT_EQ(members_of(strata), c.components);
    std::vector<bool> recursive;
    for (const auto& comp : strata.components) recursive.push_back(comp.recursive);
    EXPECT_EQ(recursive, c.recursive);
    EXPECT_EQ(failing(strata), c.failing);
    EXPECT_EQ(strata.stratifiable, c.failing.empty());
  }
}

TEST(Strata, DeepChainUsesNoCallStack) {
  Schema s;
  const ShapeId n = 100000;
  // Shape 0 starts as a leaf to give the chain its base; set then turns it into a Not of the last
  // shape, which closes the cycle.
  s.arena.push(Shape::Top{});
  for (ShapeId i = 1; i < n; ++i) s.arena.push(Shape::Not{i - 1});
  s.arena.set(0, Shape::Not{n - 1});  // one cycle through n negations
  Strata strata = compute_strata(s);
  ASSERT_EQ(strata.components.size(), 1u);
  EXPECT_EQ(strata.components[0].members.size(), n);
  EXPECT_TRUE(strata.stratifiable);  // an even number of negations
}

TEST(Strata, ErrorTextNamesMembers) {
  Schema s = ex_schema();
  auto& a = s.arena;
  // The cycles below cross one negation or one max bound apiece, so all six components fail.
  a.push(Shape::Not{1});                                                        // 0 ex:A
  a.push(Shape::And{{0, 0}});                                                   // 1 ex:B
  a.push(Shape::Not{2});                                                        // 2 blank source
  a.push(Shape::Annotated{algebra::Severity::violation(), nullptr, 4});         // 3
  a.push(Shape::Not{3});                                                        // 4
  a.push(Shape::Count{pred("p"), 1, 1, 5});                                     // 5
  a.push(Shape::Not{6});                                                        // 6 source is a literal
  a.push(Shape::Not{7});                                                        // 7
  s.add_name(0, "http://ex/A");
  s.add_name(1, "http://ex/B");
  // Shape 1 has two names, and the text shows ex:B.
  s.add_name(1, "http://ex/Z");
  s.sources[2] = rdf::Term::blank("b1");
  // A name goes before a source, so this one must not appear.
  s.sources[1] = ex("ignored");
  // A literal source is no label: shape 6 is described by kind and id, like shape 7, which has no
  // source.
  s.sources[6] = rdf::Term::literal("x");
  Strata strata = compute_strata(s);
  ASSERT_FALSE(strata.stratifiable);
  EXPECT_EQ(format_non_stratifiable_error(failing(strata), s),
            "non-stratifiable schema (recursion through negation): {ex:A, ex:B}; {_:b1}; "
            "{negation @3, negation @4}; {cardinality @5}; {negation @6}; {negation @7}");
  // Without the schema the text can give only ids.
  EXPECT_EQ(NonStratifiableError::from(strata).text(),
            "non-stratifiable schema (recursion through negation): {0 1}; {2}; {3 4}; {5}; {6}; {7}");
  EXPECT_EQ(NonStratifiableError{}.text(), "non-stratifiable schema (recursion through negation): ");
}

TEST(Strata, ErrorTextWithIriSourceAndUnknownName) {
  Schema s = ex_schema();
  s.arena.push(Shape::Not{0});
  // With no name and no source, a pending shape falls back to the plain word shape and its id.
  s.arena.push(Shape::Pending{});
  // No prefix covers this IRI, so it is written in full between angle brackets.
  s.sources[0] = rdf::Term::iri("http://other/S");
  EXPECT_EQ(format_non_stratifiable_error({{0}, {1}}, s),
            "non-stratifiable schema (recursion through negation): {<http://other/S>}; {shape @1}");
}

}  // namespace
}  // namespace vezuzo::opt
