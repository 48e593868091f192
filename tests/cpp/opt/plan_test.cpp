/*
 * Checks the static cost estimates and the plan that plan_schema builds from a schema. Costs are
 * compared as exact numbers, so a changed weight shows up here even if no order changes. The plan
 * keeps the shape ids and the statement order of the schema it is given, which lets the tests look
 * up planned shapes by source id. What changes is the order of And and Or members and the form of
 * some selectors.
 */
#include "opt/plan.h"

#include <gtest/gtest.h>

#include "opt/normalize_schema.h"
#include "opt/path_folds.h"
#include "opt_fixtures.h"

namespace vezuzo::opt {
namespace {

using algebra::Path;
using algebra::Schema;
using algebra::Selector;
using algebra::Shape;
using testing::ex;
using testing::pred;

TEST(Plan, PathCosts) {
  Path a = pred("a"), b = pred("b");
  struct Case {
    const char* name;
    Path path;
    std::uint64_t cost;
  };
  // An inverse costs one more than its inner path: 0 + 1 for id, 1 + 1 for a predicate. By the
  // same step, the 2 for an inverted empty sequence puts that sequence at 1, like the empty
  // alternative, and not at the 0 of id.
  std::vector<Case> cases = {
      {"inverse of a predicate", Path::make_inverse(a), 2},
      {"sequence of two predicates", Path::make_seq({a, b}), 2},
      {"star of an alternative", Path::make_star(Path::make_alt({a, b})), 30},
      {"star of an inverse", Path::make_star(Path::make_inverse(a)), 30},
      {"id", Path::id(), 0},
      {"empty alternative", Path::make_alt({}), 1},
      {"inverse of an empty sequence", Path::make_inverse(Path::make_seq({})), 2},
      {"inverse of id", Path::make_inverse(Path::id()), 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(path_static_cost(c.path), c.cost);
  }
}

TEST(Plan, ShapeCosts) {
  algebra::ShapeArena a;
  a.push(Shape::UniqueLang{pred("p")});                         // 0: 2
  a.push(Shape::Eq{pred("p"), ex("q")});                        // 1: 3
  ShapeId closed = a.push(Shape::Closed{});                     // 2: 4
  a.push(Shape::Not{closed});                                   // 3: 4
  ShapeId top = a.push(Shape::Top{});                           // 4: 0
  a.push(Shape::And{{top, top}});                               // 5: 1
  a.push(Shape::Or{{}});                                        // 6: 1
  a.push(Shape::Count{pred("p"), 1, std::nullopt, closed});     // 7: 5
  a.push(Shape::Expression{});                                  // 8: 100
  a.push(Shape::Annotated{algebra::Severity::info(), nullptr, 1});  // 9: 3
  // Not and Annotated cost the same as the shape they wrap, 4 and 3 here. The Count comes to one
  // more than its qualifier, 1 + 4. An And of two members that cost 0 still costs 1, as does an Or
  // with no members.
  EXPECT_EQ(shape_static_costs(a), (std::vector<std::uint64_t>{2, 3, 4, 4, 0, 1, 1, 5, 100, 3}));
}

TEST(Plan, MembersCheapestFirstAndSelectors) {
  Schema s = testing::ex_schema();
  auto& a = s.arena;
  ShapeId sparql = a.push(Shape::Sparql{});                                             // 0
  ShapeId kinds = a.push(Shape::TestKind{algebra::NodeKindSet{true, false, false}});   // 1
  ShapeId count = a.push(Shape::Count{pred("p"), 1, std::nullopt, kinds});            // 2
  ShapeId constant = a.push(Shape::TestConst{ex("c")});                                // 3
  // The members are listed with the dearest first, so the expected order constant, count, sparql
  // can only come from sorting.
  ShapeId conj = a.push(Shape::And{{sparql, count, constant}});                        // 4
  ShapeId other = a.push(Shape::TestConst{ex("d")});                                   // 5
  // On equal costs the lower id goes first: written as 5, 3, the members come out as 3, 5.
  ShapeId disj = a.push(Shape::Or{{other, constant}});                                 // 6: equal costs
  ShapeId annotated = a.push(Shape::Annotated{algebra::Severity::info(), nullptr, constant});  // 7
  testing::add_statement(s, Selector::HasOut{ex("p")}, disj);
  // A qualifier that is itself a TestConst turns the selector into a PathToConstant that holds the
  // term instead of a shape id. In the next statement the same constant sits inside an Annotated,
  // and the selector stays a HasPath.
  testing::add_statement(s, Selector::HasPath{algebra::class_membership_path(), constant}, conj);
  testing::add_statement(s, Selector::HasPath{pred("q"), annotated}, conj);
  testing::add_statement(s, Selector::IsConst{ex("x")}, conj);
  testing::add_statement(s, Selector::HasIn{ex("p")}, conj);
  testing::add_statement(s, Selector::Sparql{algebra::SparqlTarget{"SELECT ?this {}"}}, conj);
  s.add_name(conj, "http://ex/B");
  s.add_name(conj, "http://ex/A");
  ExecutionPlan plan = plan_schema(s);
  EXPECT_EQ(plan.arena.at(conj).get<Shape::And>()->members,
            (std::vector<ShapeId>{constant, count, sparql}));
  EXPECT_EQ(plan.arena.at(disj).get<Shape::Or>()->members, (std::vector<ShapeId>{constant, other}));
  ASSERT_EQ(plan.statements.size(), 6u);
  EXPECT_EQ(plan.statements[0], (PlannedStatement{{PlannedSelector::HasOut{ex("p")}}, disj}));
  EXPECT_EQ(plan.statements[1].selector,
            (PlannedSelector{PlannedSelector::PathToConstant{algebra::class_membership_path(), ex("c")}}));
  EXPECT_EQ(plan.statements[2].selector,
            (PlannedSelector{PlannedSelector::HasPath{pred("q"), annotated}}));
  EXPECT_EQ(plan.statements[3].selector, (PlannedSelector{PlannedSelector::IsConst{ex("x")}}));
  EXPECT_EQ(plan.statements[4].selector, (PlannedSelector{PlannedSelector::HasIn{ex("p")}}));
  EXPECT_TRUE(plan.statements[5].selector.get<PlannedSelector::Sparql>());
  // The names were added as B, then A, and come back sorted. shape_name gives the first of them,
  // and nullopt for a shape that has none.
  EXPECT_EQ(plan.shape_names(conj), (std::vector<std::string>{"http://ex/A", "http://ex/B"}));
  EXPECT_EQ(plan.shape_name(conj), "http://ex/A");
  EXPECT_TRUE(plan.shape_names(sparql).empty());
  EXPECT_EQ(plan.shape_name(sparql), std::nullopt);
  EXPECT_EQ(plan.prefixes, s.prefixes);
}

TEST(Plan, RecursiveShapeCostsCountTheCycleOnce) {
  Schema s = testing::ex_schema();
  s.arena.push(Shape::TestConst{ex("a")});                      // 0
  s.arena.push(Shape::Or{{0, 2}});                              // 1 = S
  s.arena.push(Shape::Count{pred("p"), 1, std::nullopt, 1});    // 2
  testing::add_statement(s, Selector::IsConst{ex("x")}, 1);
  NormalizedSchema n = normalize_schema(s, compute_strata(s));
  // S's placeholder is 0, the constant 1, the count 2.
  EXPECT_EQ(shape_static_costs(n.schema.arena), (std::vector<std::uint64_t>{52, 1, 51}));
  ExecutionPlan plan = plan_schema(n.schema);
  // The constant costs 1 and the Count 51, so the member that leads back into the cycle comes
  // last.
  EXPECT_EQ(plan.arena.at(0).get<Shape::Or>()->members, (std::vector<ShapeId>{1, 2}));
}

TEST(Plan, DeepArenaCostsWithoutCallStack) {
  algebra::ShapeArena a;
  a.push(Shape::TestConst{ex("a")});
  // Each Not wraps the shape pushed just before it, so the ids form one chain. Since a Not adds no
  // cost, the last one still costs the 1 of the constant.
  for (ShapeId i = 1; i < 100000; ++i) a.push(Shape::Not{i - 1});
  std::vector<std::uint64_t> costs = shape_static_costs(a);
  EXPECT_EQ(costs.back(), 1u);
  Path deep = pred("p");
  for (int i = 0; i < 100000; ++i) deep = Path::make_star(std::move(deep));
  path_static_cost(deep);  // wraps; must not overflow the stack
  // A star accepts zero steps whatever it wraps, so the answer is true at any depth.
  EXPECT_TRUE(path_is_nullable(deep));
}

}  // namespace
}  // namespace vezuzo::opt
