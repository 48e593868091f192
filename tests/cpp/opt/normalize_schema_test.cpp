/*
 * Checks that normalisation gives one exact result: paths are compared as rendered text, schemas
 * as a dumped arena together with the maps from source ids to new ones. Each schema test pushes
 * shapes, whose push order fixes their source ids, then adds statements or rules that refer to
 * those ids and runs normalize, which computes the strata first. Expected ids belong to the output
 * arena, so a change in the order in which shapes are visited breaks these tests even when the
 * meaning of the schema stays the same.
 */
#include "opt/normalize_schema.h"

#include <gtest/gtest.h>

#include "opt/path_normal.h"
#include "opt_fixtures.h"

namespace vezuzo::opt {
namespace {

using algebra::NodeExpr;
using algebra::Path;
using algebra::Rule;
using algebra::Schema;
using algebra::Selector;
using algebra::Shape;
using testing::dump;
using testing::ex;
using testing::pred;

NormalizedSchema normalize(const Schema& s) { return normalize_schema(s, compute_strata(s)); }

std::string show(const Path& p) { return algebra::render_path(p, testing::ex_prefixes()); }

TEST(NormalizePath, Table) {
  Path a = pred("a"), b = pred("b");
  struct Case {
    Path in;
    std::string want;
  };
  std::vector<Case> cases = {
      {Path::make_inverse(Path::make_seq({a, b})), "^ex:b/^ex:a"},
      {Path::make_inverse(Path::make_inverse(a)), "ex:a"},
      {Path::make_alt({a, a}), "ex:a"},
      {Path::make_star(Path::make_alt({a, Path::id()})), "ex:a*"},
      {Path::make_star(Path::id()), "id"},
      {Path::make_seq({Path::make_star(a), Path::make_star(a), b}), "ex:a*/ex:b"},
      {Path::make_seq({Path::make_star(a), b, Path::make_star(a)}), "ex:a*/ex:b/ex:a*"},
      {Path::make_alt({}), ""},
      {Path::make_seq({Path::id(), Path::make_seq({a, b})}), "ex:a/ex:b"},
      {Path::make_inverse(Path::make_star(Path::make_alt({a, b}))), "(^ex:a | ^ex:b)*"},
      {Path::make_alt({Path::make_alt({a, b}), a}), "ex:a | ex:b | ex:a"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in.debug_text());
    EXPECT_EQ(show(normalize_path(c.in)), c.want);
  }
  // Inversion does not normalise the parts it inverts.
  Path stars = Path::make_seq({Path::make_star(a), Path::make_star(a)});
  // normalize_path would fold both inputs here to a single part, so a size of 2 is what tells
  // plain inversion from normalisation.
  Path inverted = invert_path(stars);
  ASSERT_TRUE(inverted.is(algebra::PathKind::Seq));
  EXPECT_EQ(inverted.parts().size(), 2u);
  EXPECT_EQ(invert_path(Path::make_alt({a, a})).parts().size(), 2u);
}

// A HasPath whose qualifier is Top only asks that the path leads somewhere. For a single predicate
// that is HasOut, for its inverse HasIn. The path is normalised before this choice, which is why a
// double inverse and a leading id also end as HasOut. A two-step sequence has no shorter selector
// and stays a HasPath.
TEST(NormalizeSchema, SelectorsWithTopShapes) {
  Path p = pred("p"), q = pred("q");
  struct Case {
    const char* name;
    Path path;
    Selector want;
  };
  // Shape 0 is Top in the source and in the normalised arena.
  std::vector<Case> cases = {
      {"predicate", p, Selector::HasOut{ex("p")}},
      {"inverse", Path::make_inverse(p), Selector::HasIn{ex("p")}},
      {"double inverse", Path::make_inverse(Path::make_inverse(p)), Selector::HasOut{ex("p")}},
      {"id then predicate", Path::make_seq({Path::id(), p}), Selector::HasOut{ex("p")}},
      {"sequence", Path::make_seq({p, q}), Selector::HasPath{Path::make_seq({p, q}), 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Schema s = testing::ex_schema();
    s.arena.push(Shape::Top{});
    testing::add_statement(s, Selector::HasPath{c.path, 0}, 0);
    NormalizedSchema out = normalize(s);
    ASSERT_EQ(out.schema.statements.size(), 1u);
    EXPECT_EQ(out.schema.statements[0].selector, c.want);
  }
  // A shape that is not Top keeps the HasPath.
  Schema s = testing::ex_schema();
  s.arena.push(Shape::TestConst{ex("c")});
  testing::add_statement(s, Selector::HasPath{Path::make_inverse(p), 0}, 0);
  // The outer parentheses are needed because the preprocessor splits macro arguments at commas
  // that stand only inside braces.
  EXPECT_EQ(normalize(s).schema.statements[0].selector,
            (Selector{Selector::HasPath{Path::make_inverse(p), 0}}));
}

// Statements 0, 2 and 3 select the same constant, and their shapes 1, 3 and 6 all become new shape
// 1, so they merge into one. Statement 1 has another selector and stays apart.
TEST(NormalizeSchema, EqualStatementsMergeAndMapsAndNames) {
  Schema s = testing::ex_schema();
  s.arena.push(Shape::TestConst{ex("a")});              // 0
  s.arena.push(Shape::Not{0});                          // 1
  s.arena.push(Shape::TestConst{ex("a")});              // 2 equal to 0
  s.arena.push(Shape::Not{2});                          // 3 equal to 1
  s.arena.push(Shape::TestKind{});                      // 4 never reached
  // The inner push runs while the And is still being built, so Top takes id 5 and the And id 6.
  s.arena.push(Shape::And{{1, s.arena.push(Shape::Top{})}});  // 6 = And(1, Top 5)
  testing::add_statement(s, Selector::IsConst{ex("x")}, 1);
  testing::add_statement(s, Selector::HasOut{ex("p")}, 0);
  testing::add_statement(s, Selector::IsConst{ex("x")}, 3);
  testing::add_statement(s, Selector::IsConst{ex("x")}, 6);
  // Names follow their shapes. Those of 1 and 3 gather on new shape 1, with the repeated S1 kept
  // once, while the name on shape 4 goes because no statement reaches that shape.
  s.add_name(1, "http://ex/S1");
  s.add_name(3, "http://ex/A3");
  s.add_name(3, "http://ex/S1");
  s.add_name(4, "http://ex/Unused");
  s.sources[1] = ex("S1");
  NormalizedSchema out = normalize(s);
  // Top has an id of its own because it is visited as a member of the And, although the And itself
  // then folds to its other member.
  EXPECT_EQ(dump(out.schema.arena), "0: test(ex:a)\n1: ¬@0\n2: ⊤\n");
  EXPECT_EQ(out.statement_map, (std::vector<std::uint64_t>{0, 1, 0, 0}));
  ASSERT_EQ(out.schema.statements.size(), 2u);
  EXPECT_EQ(out.schema.statements[0], (algebra::Statement{Selector::IsConst{ex("x")}, 1}));
  // The map is indexed by source id: 0 and 2 share new shape 0, 1, 3 and 6 share new shape 1, and
  // the unreached 4 has no entry value.
  EXPECT_EQ(out.shape_map, (std::vector<std::optional<ShapeId>>{0, 1, 0, 1, std::nullopt, 2, 1}));
  EXPECT_EQ(out.schema.names.size(), 1u);
  EXPECT_EQ(out.schema.shape_names(1), (std::vector<std::string>{"http://ex/A3", "http://ex/S1"}));
  EXPECT_TRUE(out.schema.sources.empty());
  EXPECT_EQ(out.schema.prefixes, s.prefixes);
}

// Shapes are copied only when a statement or rule leads to them. With neither present the output
// arena is empty, yet the shape map still holds one empty entry for each source shape.
TEST(NormalizeSchema, EmptySchema) {
  Schema s;
  s.arena.push(Shape::Top{});
  s.arena.push(Shape::Not{0});
  s.add_name(0, "http://ex/A");
  NormalizedSchema out = normalize(s);
  EXPECT_EQ(out.schema.arena.size(), 0u);
  EXPECT_TRUE(out.schema.statements.empty());
  EXPECT_TRUE(out.schema.rules.empty());
  EXPECT_TRUE(out.schema.names.empty());
  EXPECT_EQ(out.shape_map, (std::vector<std::optional<ShapeId>>{std::nullopt, std::nullopt}));
}

// A rule's selector and conditions are rewritten to new ids, but the condition list keeps its
// order and repeats: {1, 2, 1} becomes {1, 0, 1}. The path inside the head stays in its
// double-inverse form, unlike the same form in the selector.
TEST(NormalizeSchema, RulesKeepConditionsAndCopyHeadValues) {
  Schema s = testing::ex_schema();
  s.arena.push(Shape::TestConst{ex("a")});     // 0
  s.arena.push(Shape::Not{0});                 // 1
  s.arena.push(Shape::Not{1});                 // 2: normalises to 0
  Rule r;
  r.selector = Selector::HasPath{Path::make_inverse(Path::make_inverse(pred("p"))), 2};
  r.conditions = {1, 2, 1};
  Path unnormal = Path::make_inverse(Path::make_inverse(pred("q")));
  r.head = algebra::RuleHead::Triple{NodeExpr::make_filter(NodeExpr(), 1),
                                     NodeExpr::make_constant(ex("r")), NodeExpr::make_path(unnormal)};
  r.order = xsd::Decimal(xsd::Integer(3));
  r.deactivated = true;
  s.rules.push_back(r);
  s.rules.push_back(Rule{Selector::IsConst{ex("y")}, {}, algebra::RuleHead::Sparql{{"CONSTRUCT {} WHERE {}"}}, {}, false});
  NormalizedSchema out = normalize(s);
  ASSERT_EQ(out.schema.rules.size(), 2u);
  const Rule& n = out.schema.rules[0];
  EXPECT_EQ(n.selector, (Selector{Selector::HasPath{pred("p"), 0}}));
  EXPECT_EQ(n.conditions, (std::vector<ShapeId>{1, 0, 1}));
  const auto* head = n.head.get<algebra::RuleHead::Triple>();
  ASSERT_TRUE(head);
  EXPECT_EQ(head->subject, NodeExpr::make_filter(NodeExpr(), 1));
  EXPECT_EQ(head->predicate, NodeExpr::make_constant(ex("r")));
  EXPECT_EQ(head->object, NodeExpr::make_path(unnormal));
  EXPECT_EQ(n.order, r.order);
  EXPECT_TRUE(n.deactivated);
  EXPECT_EQ(out.schema.rules[1], s.rules[1]);
}

// The selector's qualifier is visited before the statement's shape, so source shape 1 gets new id
// 0 and source shape 0 gets new id 1.
TEST(NormalizeSchema, IdsFollowStatementOrderSelectorFirst) {
  Schema s = testing::ex_schema();
  s.arena.push(Shape::TestConst{ex("shape")});   // 0
  s.arena.push(Shape::TestConst{ex("sel")});     // 1
  testing::add_statement(s, Selector::HasPath{pred("p"), 1}, 0);
  NormalizedSchema out = normalize(s);
  EXPECT_EQ(dump(out.schema.arena), "0: test(ex:sel)\n1: test(ex:shape)\n");
}

}  // namespace
}  // namespace vezuzo::opt
