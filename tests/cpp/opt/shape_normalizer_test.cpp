/*
 * Exercises the rewriting of shapes into an arena where equal shapes share one id, so most checks
 * can compare ids instead of structure. The fixture tests call the normaliser's operations
 * directly on ids that the same normaliser handed out. The later tests start from a source schema
 * and its strata, which must be computed from that same schema, and look at how cycles and very
 * deep nesting are handled.
 */
#include "opt/shape_normalizer.h"

#include <gtest/gtest.h>

#include <limits>

#include "opt/normalize_schema.h"
#include "opt/path_normal.h"
#include "opt_fixtures.h"

namespace vezuzo::opt {
namespace {

using algebra::NodeKindSet;
using algebra::Path;
using algebra::Schema;
using algebra::Shape;
using algebra::ValueType;
using testing::dump;
using testing::ex;
using testing::pred;

// A normaliser over an empty source, for the operations on new ids.
class NormalizerOps : public ::testing::Test {
 protected:
  Schema source_;
  Strata strata_;
  // Members are initialised in the order they are declared, so source_ and strata_ must stay above
  // the normaliser that is built from them.
  Normalizer n_{source_, strata_};

  // Renders one shape only; its members appear as "@id", so expected texts depend on the order in
  // which the test interned them.
  std::string show(ShapeId id) {
    return algebra::render_shape(n_.arena(), id, testing::ex_prefixes());
  }
  ShapeId constant(const char* local) { return n_.intern(Shape::TestConst{ex(local)}); }
  ShapeId kinds(bool iri, bool blank, bool literal) {
    return n_.intern(Shape::TestKind{NodeKindSet{iri, blank, literal}});
  }
  ShapeId count_of(std::optional<std::uint64_t> min, std::optional<std::uint64_t> max,
                   ShapeId q) {
    return n_.count(pred("p"), min, max, q);
  }
};

TEST_F(NormalizerOps, BasicCollapses) {
  ShapeId a = constant("a"), b = constant("b");
  EXPECT_EQ(n_.and_({}), n_.top());
  EXPECT_EQ(n_.or_({}), n_.bottom());
  EXPECT_TRUE(n_.is_bottom(n_.and_({a, n_.not_(a)})));
  EXPECT_EQ(n_.or_({n_.not_(a), a}), n_.top());
  EXPECT_EQ(n_.not_(n_.not_(a)), a);
  // Members are sorted by id and repeats dropped, so {b, a, b} gives the same shape as {a, b}.
  ShapeId conj = n_.and_({b, a, b});
  EXPECT_EQ(show(conj), "@0 ∧ @1");
  // The negation of an And is pushed inward and becomes an Or of the negated members.
  ShapeId negated = n_.not_(conj);
  const auto* o = n_.arena().at(negated).get<Shape::Or>();
  ASSERT_TRUE(o);
  EXPECT_EQ(o->members, (std::vector<ShapeId>{n_.not_(a), n_.not_(b)}));
  // Negating a node kind test takes the complement of its set. The complement of the full set is
  // empty and becomes bottom, while the complement of the empty set stays a test that lists all
  // three kinds instead of becoming Top.
  EXPECT_TRUE(n_.is_bottom(n_.not_(kinds(true, true, true))));
  EXPECT_EQ(show(n_.not_(kinds(true, false, false))), "nodeKind(BlankNode|Literal)");
  EXPECT_EQ(show(n_.not_(kinds(false, false, false))), "nodeKind(IRI|BlankNode|Literal)");
  EXPECT_EQ(n_.and_({n_.top(), a}), a);
  EXPECT_TRUE(n_.is_bottom(n_.and_({a, n_.bottom()})));
  EXPECT_EQ(n_.or_({n_.bottom(), a}), a);
  // Nested disjunctions flatten one level; their members are not examined.
  ShapeId inner = n_.or_({a, b});
  ShapeId c = constant("c");
  // The id of c is computed because the checks above have already interned other shapes, whereas a
  // and b were the first two.
  EXPECT_EQ(show(n_.or_({inner, c})), "@0 ∨ @1 ∨ @" + std::to_string(c));
}

TEST_F(NormalizerOps, Counts) {
  ShapeId q = constant("q");
  const std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
  EXPECT_EQ(count_of(0, std::nullopt, q), n_.top());
  EXPECT_EQ(count_of(std::nullopt, std::nullopt, q), n_.top());
  EXPECT_TRUE(n_.is_bottom(count_of(3, 2, q)));
  // The id path reaches just the node itself, so the count is 0 or 1. At least 1 means that q
  // holds, at most 0 that it does not, at least 2 is impossible, and 0 to 3 holds for every node.
  EXPECT_EQ(n_.count(Path::id(), 1, std::nullopt, q), q);
  EXPECT_TRUE(n_.is_bottom(n_.count(Path::id(), 2, std::nullopt, q)));
  EXPECT_EQ(n_.count(Path::id(), std::nullopt, 0, q), n_.not_(q));
  EXPECT_EQ(n_.count(Path::id(), 0, 3, q), n_.top());
  // An empty alternative reaches no node, and a bottom qualifier accepts none, so in both cases
  // the count is 0: any minimum above 0 fails and any maximum holds.
  EXPECT_TRUE(n_.is_bottom(n_.count(Path::make_alt({}), 1, std::nullopt, q)));
  EXPECT_EQ(n_.count(Path::make_alt({}), std::nullopt, 3, q), n_.top());
  EXPECT_EQ(count_of(std::nullopt, 3, n_.bottom()), n_.top());
  EXPECT_TRUE(n_.is_bottom(count_of(1, 3, n_.bottom())));
  EXPECT_EQ(show(count_of(0, 5, q)), "∃[0..5] ex:p . @0");  // a present min of 0 stays

  // Counts over the same path and qualifier merge by intersecting their ranges: [1..] and [..3]
  // give [1..3], while [2..] and [..1] have nothing in common and give bottom.
  ShapeId merged = n_.and_({count_of(1, std::nullopt, q), count_of(std::nullopt, 3, q)});
  EXPECT_EQ(show(merged), "∃[1..3] ex:p . @0");
  EXPECT_TRUE(n_.is_bottom(n_.and_({count_of(2, std::nullopt, q), count_of(std::nullopt, 1, q)})));
  // Different qualifiers or paths do not merge.
  ShapeId r = constant("r");
  ShapeId apart = n_.and_({count_of(1, std::nullopt, q), count_of(std::nullopt, 3, r)});
  EXPECT_TRUE(n_.arena().at(apart).is<Shape::And>());

  // Outside [2..5] lie the ranges [..1] and [6..], so the negation is an Or of two counts. With a
  // minimum of 0 nothing lies below, and only [6..] is left.
  EXPECT_EQ(show(n_.not_(count_of(2, 5, q))), "@" + std::to_string(count_of(std::nullopt, 1, q)) +
                                                  " ∨ @" + std::to_string(count_of(6, std::nullopt, q)));
  EXPECT_EQ(n_.not_(count_of(0, 5, q)), count_of(6, std::nullopt, q));
  // No count can exceed the largest 64-bit value, and max + 1 would wrap to 0, so there is no
  // upper range; without a minimum there is no lower one either.
  EXPECT_TRUE(n_.is_bottom(n_.not_(count_of(std::nullopt, kMax, q))));
}

TEST_F(NormalizerOps, ValueTypesAndNodeKinds) {
  ValueType d = ValueType::Datatype{rdf::Term::iri("http://www.w3.org/2001/XMLSchema#string")};
  ValueType i = ValueType::Datatype{rdf::Term::iri("http://www.w3.org/2001/XMLSchema#integer")};
  ShapeId td = n_.intern(Shape::TestType{d});
  ShapeId any = n_.intern(Shape::TestType{ValueType::Any{}});
  // The Any type adds no condition and drops out, whereas two different datatypes cannot both
  // hold.
  EXPECT_EQ(n_.and_({td, any}), td);
  EXPECT_TRUE(n_.is_bottom(n_.and_({td, n_.intern(Shape::TestType{i})})));
  EXPECT_TRUE(n_.is_bottom(n_.and_({kinds(true, false, false), kinds(false, false, true)})));
  // Node kind sets intersect: {IRI, BlankNode} and {IRI, Literal} leave {IRI}. A set with all
  // three kinds is no condition at all, even as the only member.
  EXPECT_EQ(n_.and_({kinds(true, true, false), kinds(true, false, true)}), kinds(true, false, false));
  EXPECT_EQ(n_.and_({kinds(true, true, true)}), n_.top());
}

// S = Or(TestConst a, Count(p, min 1, qualifier S)): a recursive component.
Schema recursive_schema() {
  Schema s = testing::ex_schema();
  s.arena.push(Shape::TestConst{ex("a")});                 // 0
  // Ids follow push order, so this may name shape 2 before it is pushed.
  s.arena.push(Shape::Or{{0, 2}});                         // 1 = S
  s.arena.push(Shape::Count{pred("p"), 1, std::nullopt, 1});  // 2
  testing::add_statement(s, algebra::Selector::IsConst{ex("x")}, 1);
  return s;
}

TEST(Normalizer, RecursiveShapesAreCopiedThroughPlaceholders) {
  Schema s = recursive_schema();
  Strata strata = compute_strata(s);
  Normalizer n(s, strata);
  // S gets id 0 before its members are rewritten, which gives the Count inside it something to
  // point back to.
  EXPECT_EQ(n.rewrite(1), 0u);
  EXPECT_EQ(dump(n.arena()), "0: @1 ∨ @2\n1: test(ex:a)\n2: ∃[1..] ex:p . @0\n");
  // The Or at id 0 is recursive, so its negation stays a Not around the id and is not pushed into
  // the members.
  ShapeId negated = n.not_(0);
  EXPECT_EQ(algebra::render_shape(n.arena(), negated, {}), "¬@0");
}

// Shape 0 is a double negation of shape 2, which would normally fold. Here 0, 1 and 2 form a
// cycle, so each is copied as written and keeps its own id.
TEST(Normalizer, RecursiveNotIsNotPushedInward) {
  Schema s = testing::ex_schema();
  s.arena.push(Shape::Not{1});         // 0
  s.arena.push(Shape::Not{2});         // 1
  s.arena.push(Shape::And{{0, 3}});    // 2
  s.arena.push(Shape::TestKind{});     // 3
  testing::add_statement(s, algebra::Selector::IsConst{ex("x")}, 0);
  NormalizedSchema out = normalize_schema(s, compute_strata(s));
  EXPECT_EQ(dump(out.schema.arena), "0: ¬@1\n1: ¬@2\n2: @0 ∧ @3\n3: nodeKind()\n");
}

TEST(Normalizer, BoundlessCountOnItsOwnCycleIsTop) {
  // A Count without bounds adds no dependency, so the strata do not see the
  // cycle through its qualifier; the rewrite must still end.
  Schema s = testing::ex_schema();
  s.arena.push(Shape::And{{1, 2}});                                    // 0
  s.arena.push(Shape::Count{pred("p"), std::nullopt, std::nullopt, 0});  // 1
  s.arena.push(Shape::TestConst{ex("a")});                             // 2
  testing::add_statement(s, algebra::Selector::IsConst{ex("x")}, 0);
  NormalizedSchema out = normalize_schema(s, compute_strata(s));
  EXPECT_EQ(dump(out.schema.arena), "0: ⊤\n1: test(ex:a)\n");
  // The Count becomes Top, which drops out of the And, so the And folds to the constant at id 1.
  EXPECT_EQ(out.schema.statements[0].shape, 1u);
}

TEST(Normalizer, DeepNestingUsesNoCallStack) {
  Schema s;
  const ShapeId n = 100000;
  s.arena.push(Shape::TestConst{ex("a")});
  for (ShapeId i = 1; i < n; ++i) {
    if (i % 2) {
      s.arena.push(Shape::Not{i - 1});
    } else {
      ShapeId leaf = s.arena.push(Shape::TestConst{ex("b")});
      s.arena.push(Shape::And{{i - 1, leaf}});
      // This branch pushes two shapes, so the extra step keeps i equal to the id that the next
      // push will get, and i - 1 the last shape of the chain.
      ++i;
    }
  }
  testing::add_statement(s, algebra::Selector::IsConst{ex("x")}, static_cast<ShapeId>(s.arena.size() - 1));
  NormalizedSchema out = normalize_schema(s, compute_strata(s));
  EXPECT_GT(out.schema.arena.size(), 2u);
  // A path nested as deep normalises too.
  Path deep = pred("p");
  for (int i = 0; i < 100000; ++i) deep = Path::make_inverse(std::move(deep));
  // The 100000 inverses are an even number and cancel out, so inverting the path leaves exactly
  // one.
  EXPECT_EQ(normalize_path(deep), pred("p"));
  EXPECT_EQ(invert_path(deep), Path::make_inverse(pred("p")));
}

}  // namespace
}  // namespace vezuzo::opt
