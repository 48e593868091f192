/*
 * Tests ShapeArena, which numbers shapes in the order they are added and hands out those numbers
 * as ids. push stores a shape as given, while and_, or_, not_, xone and count may simplify first,
 * return an existing id or add more than one shape. The checks therefore look at the returned id,
 * the arena's size and the shape stored under an id. Literal ids in the expectations depend on the
 * earlier calls, so adding a shape to a setup shifts them.
 */
#include "algebra/shape_arena.h"

#include <gtest/gtest.h>

#include "algebra/schema.h"
#include "fixtures.h"

namespace vezuzo::algebra {
namespace {

using testing::ex;
using testing::pred;

// The local name keeps these leaf shapes distinct, so the tests can see which member ended up
// where.
ShapeId constant(ShapeArena& arena, const char* local) {
  return arena.push(Shape::TestConst{ex(local)});
}

TEST(ShapeArenaAnd, FlattensAndDropsTop) {
  ShapeArena arena;
  ShapeId a = constant(arena, "a"), b = constant(arena, "b"), c = constant(arena, "c");
  ShapeId d = constant(arena, "d");
  ShapeId t = arena.top();

  // The size before a call is the id the next new shape gets. Here it is 5, so the empty And
  // becomes a new Top at 5, and two Tops become another at 6 instead of reusing t.
  std::size_t before = arena.size();
  ShapeId empty = arena.and_({});
  EXPECT_EQ(empty, before);
  EXPECT_TRUE(arena.at(empty).is<Shape::Top>());
  ShapeId only_tops = arena.and_({t, t});
  EXPECT_EQ(only_tops, before + 1);
  EXPECT_TRUE(arena.at(only_tops).is<Shape::Top>());

  // A single member left after dropping Tops is returned under its own id, and nothing is added.
  before = arena.size();
  EXPECT_EQ(arena.and_({a}), a);
  EXPECT_EQ(arena.and_({t, a, t}), a);
  EXPECT_EQ(arena.size(), before);

  ShapeId twice = arena.and_({a, a});
  EXPECT_EQ(arena.at(twice), Shape(Shape::And{{a, a}}));

  // push skips the simplification, so this And is stored as written. and_ then puts its members c
  // and d in its place, ahead of b.
  ShapeId inner = arena.push(Shape::And{{c, d}});
  ShapeId cd = arena.and_({inner, b});
  EXPECT_EQ(arena.at(cd), Shape(Shape::And{{c, d, b}}));
  // One level only: an And inside the spliced list stays a member.
  ShapeId nested = arena.push(Shape::And{{inner, d}});
  EXPECT_EQ(arena.at(arena.and_({nested, a})), Shape(Shape::And{{inner, d, a}}));
}

TEST(ShapeArenaOr, FlattensKeepsTopAndBuildsBottom) {
  ShapeArena arena;
  ShapeId x = constant(arena, "x"), y = constant(arena, "y");
  ShapeId t = arena.top();
  // x, y and t hold ids 0 to 2. An empty Or is false, written as a new Top at 3 and its negation
  // at 4, hence five shapes.
  ShapeId bottom = arena.or_({});
  EXPECT_EQ(arena.size(), 5u);
  EXPECT_EQ(arena.at(bottom), Shape(Shape::Not{3}));
  EXPECT_TRUE(arena.at(3).is<Shape::Top>());
  // Unlike and_, or_ does not drop Top or reduce the whole to it.
  EXPECT_EQ(arena.at(arena.or_({t, x})), Shape(Shape::Or{{t, x}}));
  EXPECT_EQ(arena.or_({y}), y);
  ShapeId xy = arena.push(Shape::Or{{x, y}});
  EXPECT_EQ(arena.at(arena.or_({xy, x})), Shape(Shape::Or{{x, y, x}}));
}

TEST(ShapeArenaNot, CollapsesDoubleNegation) {
  ShapeArena arena;
  ShapeId y = constant(arena, "y");
  ShapeId not_y = arena.not_(y);
  EXPECT_EQ(arena.at(not_y), Shape(Shape::Not{y}));
  std::size_t before = arena.size();
  EXPECT_EQ(arena.not_(not_y), y);
  EXPECT_EQ(arena.size(), before);
  ShapeId t = arena.top();
  ShapeId not_top = arena.not_(t);
  EXPECT_EQ(arena.at(not_top), Shape(Shape::Not{t}));
  // bottom adds a Top and then the Not over it, so negating it again leads back to the id just
  // before.
  ShapeId bottom = arena.bottom();
  EXPECT_EQ(arena.not_(bottom), bottom - 1);
  EXPECT_TRUE(arena.at(bottom - 1).is<Shape::Top>());
}

TEST(ShapeArenaXone, BuildsTheOrOfConjunctionsInOrder) {
  ShapeArena arena;
  ShapeId a = constant(arena, "a"), b = constant(arena, "b");
  auto result = arena.xone({a, b});
  ASSERT_TRUE(result.ok());
  // a is 0 and b is 1, so the call adds ids 2 to 6. For each member come the negation of the other
  // and the And of both, then the Or of the two Ands, which is the result. The size is asserted
  // first because the ids read below must exist.
  ASSERT_EQ(arena.size(), 7u);
  EXPECT_EQ(arena.at(2), Shape(Shape::Not{b}));
  EXPECT_EQ(arena.at(3), Shape(Shape::And{{a, 2}}));
  EXPECT_EQ(arena.at(4), Shape(Shape::Not{a}));
  EXPECT_EQ(arena.at(5), Shape(Shape::And{{b, 4}}));
  EXPECT_EQ(arena.at(6), Shape(Shape::Or{{3, 5}}));
  EXPECT_EQ(*result, 6u);

  auto one = arena.xone({a});
  ASSERT_TRUE(one.ok());
  EXPECT_EQ(*one, a);
  auto none = arena.xone({});
  ASSERT_TRUE(none.ok());
  EXPECT_EQ(arena.at(*none), Shape(Shape::Not{*none - 1}));
}

TEST(ShapeArenaXone, RefusesTooManyMembers) {
  ShapeArena arena;
  ShapeId a = constant(arena, "a");
  // One member over the limit, all the same id. The final size of 1 shows that the refusal leaves
  // no partly built shapes behind.
  std::vector<ShapeId> members(kXoneMaxMembers + 1, a);
  auto result = arena.xone(members);
  ASSERT_FALSE(result.ok());
  EXPECT_NE(result.error().message.find("exceeds the limit of 256"), std::string::npos);
  EXPECT_EQ(arena.size(), 1u);
}

TEST(ShapeArenaCount, ReplacesTriviallyTrueCountsWithTop) {
  ShapeArena arena;
  ShapeId q = arena.top();
  struct Row {
    std::optional<std::uint64_t> min, max;
    bool count;
  };
  // Without a max, a min of 0 or none is met by any number of matches, so Top replaces the count.
  // 0 to 0 stays a Count because its max still forbids matches.
  const Row rows[] = {{0, std::nullopt, false}, {std::nullopt, std::nullopt, false},
                      {0, 0, true},             {5, std::nullopt, true},
                      {std::nullopt, 3, true}};
  for (std::size_t i = 0; i < std::size(rows); ++i) {
    SCOPED_TRACE(i);
    const Row& row = rows[i];
    ShapeId id = arena.count(pred("p"), row.min, row.max, q);
    EXPECT_EQ(arena.at(id).is<Shape::Count>(), row.count);
    if (!row.count) {
      EXPECT_TRUE(arena.at(id).is<Shape::Top>());
    }
  }
}

TEST(ShapeArena, OutOfRangeIdIsAnInternalErrorNamingLengthAndId) {
  ShapeArena arena;
  arena.top();
  arena.top();
  try {
    arena.not_(7);
    FAIL() << "expected an internal error";
  } catch (const std::logic_error& e) {
    EXPECT_NE(std::string(e.what()).find("shape id 7 out of range for an arena of 2 shapes"),
              std::string::npos);
  }
  EXPECT_THROW(arena.and_({0, 9}), std::logic_error);
  // The arena holds ids 0 and 1, so 2 is the first invalid one: set replaces an existing shape and
  // cannot append.
  EXPECT_THROW(arena.set(2, Shape::Top{}), std::logic_error);
  EXPECT_EQ(arena.size(), 2u);
}

// A shape that reaches itself: built through pending and set, then copied,
// compared and hashed without following ids.
TEST(ShapeArena, RecursiveShapesThroughPendingAndSet) {
  Schema schema;
  ShapeArena& arena = schema.arena;
  // pending hands out an id before its shape is known, so step can refer to it. set later closes
  // the cycle from self through body and step back to self.
  ShapeId self = arena.pending();
  ShapeId value = constant(arena, "v");
  ShapeId step = arena.count(pred("next"), 1, std::nullopt, self);
  ShapeId body = arena.and_({value, step});
  arena.set(self, Shape::Annotated{Severity::violation(), make_messages({}), body});
  EXPECT_TRUE(arena.at(self).is<Shape::Annotated>());
  EXPECT_EQ(arena.at(step).get<Shape::Count>()->qualifier, self);
  Statement next_statement{Selector::HasOut{ex("next")}, self};
  schema.statements.push_back(std::move(next_statement));
  std::vector<NodeExpr> args;
  args.push_back(NodeExpr::make_filter(NodeExpr::make_this(), self));
  schema.rules.push_back(Rule{Selector::HasPath{pred("p"), self}, {self},
                              RuleHead::Triple{NodeExpr::make_this(), NodeExpr::make_constant(ex("q")),
                                               NodeExpr::make_function(ex("f"), std::move(args))},
                              xsd::Decimal(xsd::Integer(-1)), false});
  schema.add_name(self, std::string(testing::kEx) + "S");
  schema.sources.emplace(self, ex("S"));

  Schema copy = schema;
  EXPECT_EQ(copy, schema);
  for (ShapeId id = 0; id < arena.size(); ++id) {
    EXPECT_EQ(copy.arena.at(id).hash(), arena.at(id).hash());
  }
  // The same id is valid in both arenas, but the copy owns its shapes, so this change leaves
  // schema as it was.
  copy.arena.set(value, Shape::TestConst{ex("w")});
  EXPECT_NE(copy, schema);
  Schema other_rule = schema;
  other_rule.rules[0].order = xsd::Decimal(xsd::Integer(1));
  EXPECT_NE(other_rule, schema);
}

TEST(Shape, EqualityAndHashAreStructuralAndShareMessages) {
  Messages messages = make_messages({rdf::Term::lang_literal("too many", "en")});
  Shape a = Shape::Annotated{Severity::warning(), messages, 3};
  Shape b = a;
  EXPECT_EQ(a.get<Shape::Annotated>()->messages.get(), b.get<Shape::Annotated>()->messages.get());
  // A separate list with equal content: equality and hash must look at the messages themselves,
  // not at the pointer.
  Shape c = Shape::Annotated{Severity::warning(),
                             make_messages({rdf::Term::lang_literal("too many", "en")}), 3};
  EXPECT_EQ(a, c);
  EXPECT_EQ(a.hash(), c.hash());
  EXPECT_NE(a, Shape(Shape::Annotated{Severity::violation(), messages, 3}));
  EXPECT_EQ(Shape(Shape::Annotated{Severity::info(), nullptr, 1}),
            Shape(Shape::Annotated{Severity::info(), make_messages({}), 1}));

  Shape p1 = Shape::TestType{ValueType::Pattern{"^a", ""}};
  Shape p2 = Shape::TestType{ValueType::Pattern{"^a", "i"}};
  EXPECT_NE(p1, p2);
  // Equal fields are not enough, since the kind of shape counts too.
  EXPECT_NE(Shape(Shape::Eq{pred("p"), ex("q")}), Shape(Shape::Disj{pred("p"), ex("q")}));
  EXPECT_NE(Shape(Shape::And{}), Shape(Shape::Or{}));
  EXPECT_EQ(Shape(Shape::Count{Path::id(), std::nullopt, std::nullopt, 0}),
            Shape(Shape::Count{Path::id(), std::nullopt, std::nullopt, 0}));
  // of sorts the IRIs and removes duplicates, so the order in which they are given does not affect
  // equality.
  EXPECT_EQ(Shape::Closed::of({ex("b"), ex("a"), ex("b")}).iris,
            (std::vector<rdf::Term>{ex("a"), ex("b")}));
}

}  // namespace
}  // namespace vezuzo::algebra
