/*
 * Checks the wording that shape descriptions produce: positive, negated, and wrapped to a width.
 * Each test builds shapes in the fixture's arena, refers to them by id from then on, and compares
 * the rendered text with what is expected. A child has to be pushed before the parent that names
 * it; recursive shapes instead reserve a pending id and fill it in afterwards. The last two tests
 * cover size, one with a very wide shape and one with a very deep chain.
 */
#include "algebra/render/description.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "algebra/selector.h"
#include "fixtures.h"

namespace vezuzo::algebra {
namespace {

using testing::ex;
using testing::ex_prefixes;
using testing::pred;

// GoogleTest builds a new fixture for each TEST_F, so ids from one test mean nothing in another.
class Description : public ::testing::Test {
 protected:
  // The constant is an IRI under ex:, which the prefix list declares; that is why expected texts
  // read "test(ex:a)" and not the full IRI.
  ShapeId test(const char* local) { return arena.push(Shape::TestConst{ex(local)}); }
  ShapeId push(Shape shape) { return arena.push(std::move(shape)); }
  std::string positive(ShapeId id) { return describe_shape(arena, id, prefixes); }
  std::string negated(ShapeId id) { return describe_shape_negated(arena, id, prefixes); }
  std::string wrapped(ShapeId id, std::size_t width) {
    return describe_shape_wrapped(arena, id, prefixes, width);
  }

  // An id does not carry its shape, so the describe helpers pass this arena along with it.
  ShapeArena arena;
  Prefixes prefixes = ex_prefixes();
};

TEST_F(Description, InlineWording) {
  ShapeId top = arena.top();
  ShapeId a = test("a"), b = test("b"), c = test("c");
  // Used as the qualifier of the class rows, where the wording takes the class name out of this
  // constant: "instance of ex:C".
  ShapeId cls = test("C");
  ShapeId b_or_c = push(Shape::Or{{b, c}});
  ShapeId a_and_b = push(Shape::And{{a, b}});
  struct Row {
    const char* name;
    ShapeId id;
    const char* positive;
    const char* negated;
  };
  // Negation is pushed inward: a negated "and" becomes an "or" of negated members, and Not cancels
  // against it. Bounds negate to their complement: 2 to 5 gives at most 1 or at least 6, so
  // "∃[..1] ex:p or ∃[6..] ex:p". A count with no bounds holds for any node, so its negation is
  // "no value". The class wording needs an absent min; an explicit min of 0 falls back to the
  // general "∀" form.
  const std::vector<Row> rows = {
      {"top", top, "any node", "no value"},
      {"pending", arena.pending(), "any node", "no value"},
      {"and of atoms", a_and_b, "test(ex:a) and test(ex:b)", "not (test(ex:a)) or not (test(ex:b))"},
      {"nested or", push(Shape::And{{a, b_or_c}}), "test(ex:a) and (test(ex:b) or test(ex:c))",
       "not (test(ex:a)) or (not (test(ex:b)) and not (test(ex:c)))"},
      {"not of and", push(Shape::Not{a_and_b}), "not (test(ex:a) and test(ex:b))",
       "test(ex:a) and test(ex:b)"},
      {"not of atom", push(Shape::Not{a}), "not (test(ex:a))", "test(ex:a)"},
      {"not over annotated and",
       push(Shape::Not{push(Shape::Annotated{Severity::violation(), nullptr, a_and_b})}),
       "not (test(ex:a) and test(ex:b))", "test(ex:a) and test(ex:b)"},
      {"and of one", push(Shape::And{{a}}), "test(ex:a)", "not (test(ex:a))"},
      {"and of none", push(Shape::And{}), "()", "()"},
      {"class", push(Shape::Count{class_membership_path(), 1, std::nullopt, cls}),
       "instance of ex:C", "not an instance of ex:C"},
      {"not class", push(Shape::Count{class_membership_path(), std::nullopt, 0, cls}),
       "not an instance of ex:C", "instance of ex:C"},
      {"explicit min 0 is no class pattern",
       push(Shape::Count{class_membership_path(), 0, 0, cls}),
       "∀ rdf:type/rdfs:subClassOf* . not (test(ex:C))", "∃[1..] rdf:type/rdfs:subClassOf* . test(ex:C)"},
      {"some value", push(Shape::Count{pred("p"), 1, std::nullopt, top}), "∃[1..] ex:p", "∄ ex:p"},
      {"no value", push(Shape::Count{pred("p"), std::nullopt, 0, top}), "∄ ex:p", "∃[1..] ex:p"},
      {"min 1 max 0", push(Shape::Count{pred("p"), 1, 0, top}), "∃[1..0] ex:p",
       "∄ ex:p or ∃[1..] ex:p"},
      {"two to five", push(Shape::Count{pred("p"), 2, 5, top}), "∃[2..5] ex:p",
       "∃[..1] ex:p or ∃[6..] ex:p"},
      {"no bounds", push(Shape::Count{pred("p"), std::nullopt, std::nullopt, top}), "∃[..] ex:p",
       "no value"},
      {"qualified", push(Shape::Count{pred("p"), 1, std::nullopt, a_and_b}),
       "∃[1..] ex:p . (test(ex:a) and test(ex:b))",
       "∀ ex:p . (not (test(ex:a)) or not (test(ex:b)))"},
      {"all kinds", push(Shape::TestKind{{true, true, true}}), "nodeKind(IRI|BlankNode|Literal)",
       "no value"},
      {"no kinds", push(Shape::TestKind{}), "nodeKind()", "nodeKind(IRI|BlankNode|Literal)"},
      {"iri kind", push(Shape::TestKind{{true, false, false}}), "nodeKind(IRI)",
       "nodeKind(BlankNode|Literal)"},
      {"annotated", push(Shape::Annotated{Severity::warning(), nullptr, a}), "test(ex:a)",
       "not (test(ex:a))"},
  };
  // The EXPECT checks do not stop the loop, so one run reports all failing rows, and the trace
  // tells which row each failure belongs to.
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(positive(row.id), row.positive);
    EXPECT_EQ(negated(row.id), row.negated);
  }
}

TEST_F(Description, ExactlyOneOfIsRecognised) {
  ShapeId a = test("a"), b = test("b"), c = test("c");
  auto xone = arena.xone({a, b, c});
  // The builder returns a result that may hold an error, so it has to be checked before it is
  // dereferenced.
  ASSERT_TRUE(xone.ok());
  // The members come back in the order they were given, which also fixes their order in the text
  // below.
  EXPECT_EQ(match_xone(arena, *xone), (std::vector<ShapeId>{a, b, c}));
  EXPECT_EQ(positive(*xone), "exactly one of (test(ex:a), test(ex:b), test(ex:c))");
  // A Not member defeats the pattern: described as a plain disjunction.
  ShapeId not_c = arena.not_(c);
  // Each alternative asserts one member and negates the other. Negating not_c yields c itself, so
  // the first alternative reads "a and c" and the second "not c and not a".
  auto plain = arena.xone({a, not_c});
  ASSERT_TRUE(plain.ok());
  EXPECT_EQ(match_xone(arena, *plain), std::nullopt);
  EXPECT_EQ(positive(*plain), "(test(ex:a) and test(ex:c)) or (not (test(ex:c)) and not (test(ex:a)))");
}

TEST_F(Description, RecursionIsNamedNotExpanded) {
  // The id is reserved first so that the shape can name itself; arena.set gives it its content
  // once the members exist.
  ShapeId self = arena.pending();
  ShapeId a = test("a");
  // At most 0 values that fail self means that all values satisfy self, hence the "∀ ex:next"
  // wording below.
  ShapeId step = arena.count(pred("next"), std::nullopt, 0, arena.not_(self));
  arena.set(self, Shape::And{{a, self, step}});
  // Expanding self inside itself would never end. Both places read as the marker: the direct
  // member and the one below the count.
  EXPECT_EQ(positive(self),
            "test(ex:a) and this same shape (recursive) and ∀ ex:next . this same shape (recursive)");
  ShapeId guard = arena.count(pred("p"), std::nullopt, 0, self);
  ShapeId loop = arena.pending();
  arena.set(loop, Shape::And{{a, arena.count(pred("q"), std::nullopt, 0, loop)}});
  // Here the count forbids values that satisfy loop, so the "not" stays in front of the marker
  // instead of cancelling.
  EXPECT_EQ(positive(loop), "test(ex:a) and ∀ ex:q . not this same shape (recursive)");
  // Reached twice on separate branches: described twice in full.
  ShapeId twice = push(Shape::Or{{a, a}});
  EXPECT_EQ(positive(twice), "test(ex:a) or test(ex:a)");
  (void)guard;
}

TEST_F(Description, ExpressionsDescribeTheirFilterShapes) {
  ShapeId a = test("a");
  ShapeId cls = test("C");
  ShapeId member = push(Shape::Count{class_membership_path(), 1, std::nullopt, cls});
  ShapeId both = push(Shape::And{{a, member}});
  std::vector<NodeExpr> args;
  // The conjunction sits inside the filter, and its description is put in parentheses there; the
  // class wording applies at this depth too.
  args.push_back(NodeExpr::make_filter(NodeExpr::make_path(pred("p")), both));
  args.push_back(NodeExpr::make_constant(rdf::Term::literal("x")));
  ShapeId expr = push(Shape::Expression{NodeExpr::make_function(ex("f"), std::move(args))});
  EXPECT_EQ(positive(expr), "expr(ex:f(filter(ex:p, (test(ex:a) and instance of ex:C)), x)) = true");
  // Negation wraps the expression as a whole. The filter's shape is part of the computation, so
  // its own text stays positive.
  EXPECT_EQ(negated(expr), "not (expr(ex:f(filter(ex:p, (test(ex:a) and instance of ex:C)), x)) = true)");
}

TEST_F(Description, LayoutWithinAWidth) {
  ShapeId a = test("a"), b = test("b"), c = test("c");
  ShapeId nested = push(Shape::And{{a, push(Shape::Or{{b, c}})}});
  // On one line this would take 41 characters. The outer "and" breaks first; its second part would
  // still take 30, so its parentheses open too and their content is indented by two.
  EXPECT_EQ(wrapped(nested, 20), "test(ex:a)\nand (\n  test(ex:b)\n  or test(ex:c)\n)");
  ShapeId count = push(Shape::Count{pred("p"), 1, std::nullopt, push(Shape::And{{a, b}})});
  EXPECT_EQ(positive(count).size(), std::string("∃[1..] ex:p . (test(ex:a) and test(ex:b))").size());
  // The width counts characters, not bytes: the text has 41 characters but 43 bytes in UTF-8,
  // because "∃" takes three. Counting bytes would break this line.
  EXPECT_EQ(wrapped(count, 41), "∃[1..] ex:p . (test(ex:a) and test(ex:b))");
  // One character less opens the parentheses. The inner line takes 27 characters with its indent,
  // so it stays whole at 40 and breaks only at 20 in the next check.
  EXPECT_EQ(wrapped(count, 40), "∃[1..] ex:p . (\n  test(ex:a) and test(ex:b)\n)");
  EXPECT_EQ(wrapped(count, 20), "∃[1..] ex:p . (\n  test(ex:a)\n  and test(ex:b)\n)");
  // A text longer than the width stays on one line.
  EXPECT_EQ(wrapped(a, 3), "test(ex:a)");
  ShapeId negation = push(Shape::Not{push(Shape::And{{a, b}})});
  EXPECT_EQ(wrapped(negation, 12), "not (\n  test(ex:a)\n  and test(ex:b)\n)");
}

TEST_F(Description, ConjunctionOfIds) {
  ShapeId a = test("a"), b = test("b"), c = test("c");
  // An empty list sets no condition, so it reads "any node", unlike an empty And shape, which
  // reads "()" in the table above.
  EXPECT_EQ(describe_conjunction(arena, {}, prefixes), "any node");
  ShapeId b_or_c = push(Shape::Or{{b, c}});
  EXPECT_EQ(describe_conjunction(arena, {a, b_or_c}, prefixes),
            "test(ex:a) and (test(ex:b) or test(ex:c))");
}

TEST_F(Description, BudgetCutsLargeShapesAndStaysBalanced) {
  std::vector<ShapeId> members;
  for (int i = 0; i < 2000; ++i) {
    ShapeId x = test(("n" + std::to_string(i)).c_str());
    // Each member names its constant twice, so a full description would contain 4000 occurrences
    // of "test(".
    members.push_back(push(Shape::Or{{x, x}}));
  }
  std::string text = positive(push(Shape::And{members}));
  // Each member spends about 30 counted characters; the rest read "…".
  std::size_t described = 0;
  for (std::size_t at = text.find("test("); at != std::string::npos; at = text.find("test(", at + 1)) {
    ++described;
  }
  // Two occurrences per member put the cut somewhere between 100 and 200 members. The range is
  // loose so that small wording changes do not break the test.
  EXPECT_GT(described, 200u);
  EXPECT_LT(described, 400u);
  // A single marker stands for all the members that were left out.
  EXPECT_TRUE(text.ends_with(" and …"));
  // The cut must still close the parentheses that were opened before it.
  EXPECT_EQ(std::count(text.begin(), text.end(), '('), std::count(text.begin(), text.end(), ')'));
}

TEST_F(Description, DeepChainsEndInAMarkerInsteadOfOverflowing) {
  ShapeId id = test("leaf");
  // Alternates Not and Annotated, so a walk that follows either kind without a limit would go
  // 100000 levels deep and exhaust the stack.
  for (int i = 0; i < 100000; ++i) {
    id = i % 2 ? push(Shape::Not{id}) : push(Shape::Annotated{Severity::violation(), nullptr, id});
  }
  std::string text = positive(id);
  EXPECT_EQ(text, "…");
  // A short chain is still described in full: the two negations cancel and leave the constant.
  std::string shallow = positive(push(Shape::Not{push(Shape::Not{test("x")})}));
  EXPECT_EQ(shallow, "test(ex:x)");
}

}  // namespace
}  // namespace vezuzo::algebra
