// The constant members of a disjunction (an sh:in list) and of a
// conjunction (its negation), answered in one look-up: the same answers as
// testing the members one by one, and work that does not grow with the list.

#include <gtest/gtest.h>

#include "algebra/shape_arena.h"
#include "engine/dataset/frozen_dataset.h"
#include "engine/dataset/profile.h"
#include "engine/shape_eval/evaluation.h"

namespace vezuzo::shape_eval {
namespace {

using algebra::Path;
using algebra::Shape;

constexpr std::string_view kXsdInteger = "http://www.w3.org/2001/XMLSchema#integer";

rdf::Term ex(std::string_view local) { return rdf::Term::iri("http://example.org/" + std::string(local)); }

std::unique_ptr<dataset::FrozenDataset> freeze(const rdf::Graph& graph) {
  return std::move(dataset::FrozenDataset::freeze_data_graph(graph)).value();
}

// Annotated wrappers hide a member from the index, so the shape is asked
// member by member: the reference answer.
ShapeId wrapped(algebra::ShapeArena& arena, ShapeId member) {
  return arena.push(Shape::Annotated{algebra::Severity::violation(), {}, member});
}

TEST(ConstantMembers, OneLookUpAnswersAsTheMembersOneByOne) {
  // Terms match as RDF terms: "01" is not "1", a tag matches in any case,
  // and a repeated member changes nothing.
  const std::vector<rdf::Term> allowed = {ex("a"), rdf::Term::typed_literal("1", kXsdInteger),
                                          rdf::Term::lang_literal("chat", "en"), rdf::Term::blank("x"),
                                          ex("a")};
  struct Case {
    const char* name;
    rdf::Term focus;
    bool in_list;
    bool in_data;
  };
  const std::vector<Case> cases = {
      {"listed IRI", ex("a"), true, true},
      {"other IRI", ex("b"), false, true},
      {"IRI outside the data", ex("ghost"), false, false},
      {"listed integer", rdf::Term::typed_literal("1", kXsdInteger), true, true},
      {"same value, other lexical form", rdf::Term::typed_literal("01", kXsdInteger), false, true},
      {"same lexical form, untyped", rdf::Term::literal("1"), false, true},
      {"tag in another case", rdf::Term::lang_literal("chat", "EN"), true, true},
      {"other tag", rdf::Term::lang_literal("chat", "de"), false, true},
      {"no tag", rdf::Term::literal("chat"), false, true},
      {"listed blank node", rdf::Term::blank("x"), true, true},
      {"other blank node", rdf::Term::blank("y"), false, false},
  };
  rdf::Graph graph;
  for (const Case& c : cases) {
    if (c.in_data) graph.insert(ex("s"), ex("has"), c.focus);
  }
  auto frozen = freeze(graph);

  algebra::ShapeArena arena;
  std::vector<ShapeId> tests, wrapped_tests, negations, wrapped_negations;
  for (const rdf::Term& t : allowed) {
    ShapeId test = arena.push(Shape::TestConst{t});
    ShapeId negation = arena.push(Shape::Not{test});
    tests.push_back(test);
    negations.push_back(negation);
    wrapped_tests.push_back(wrapped(arena, test));
    wrapped_negations.push_back(wrapped(arena, negation));
  }
  // The members that are not constant: blank nodes pass the Or's, and fail
  // the And's.
  ShapeId blank = arena.push(Shape::TestKind{{false, true, false}});
  ShapeId not_blank = arena.push(Shape::TestKind{{true, false, true}});
  auto with = [](std::vector<ShapeId> members, ShapeId extra) {
    members.insert(members.begin() + 2, extra);
    return members;
  };
  struct Form {
    const char* name;
    ShapeId indexed, reference;
    bool conjunction, other;
  };
  const std::vector<Form> forms = {
      {"or", arena.push(Shape::Or{tests}), arena.push(Shape::Or{wrapped_tests}), false, false},
      {"and", arena.push(Shape::And{negations}), arena.push(Shape::And{wrapped_negations}), true, false},
      {"or with a kind", arena.push(Shape::Or{with(tests, blank)}),
       arena.push(Shape::Or{with(wrapped_tests, blank)}), false, true},
      {"and with a kind", arena.push(Shape::And{with(negations, not_blank)}),
       arena.push(Shape::And{with(wrapped_negations, not_blank)}), true, true},
  };
  EvaluationContext ctx(*frozen, arena, {}, nullptr);
  for (const Form& form : forms) {
    ASSERT_NE(ctx.constant_members(form.indexed), nullptr) << form.name;
    ASSERT_EQ(ctx.constant_members(form.reference), nullptr) << form.name;
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(form.name) + ": " + c.name);
      const bool other = form.other && c.focus.is_blank();
      const bool expected = form.conjunction ? !c.in_list && !other : c.in_list || other;
      EXPECT_EQ(evaluate_shape_atom(ctx, c.focus, form.reference).holds, expected);
      EXPECT_EQ(evaluate_shape_atom(ctx, c.focus, form.indexed).holds, expected);
    }
  }
}

TEST(ConstantMembers, OneLookUpPerValueWhateverTheListLength) {
  constexpr int kMembers = 2000;
  rdf::Graph graph;
  graph.insert(ex("f"), ex("p"), ex("v1999"));
  graph.insert(ex("f"), ex("p"), ex("v0"));
  graph.insert(ex("g"), ex("p"), ex("outside"));
  auto frozen = freeze(graph);
  algebra::ShapeArena arena;
  std::vector<ShapeId> tests, negations;
  for (int i = 0; i < kMembers; ++i) {
    tests.push_back(arena.push(Shape::TestConst{ex("v" + std::to_string(i))}));
    negations.push_back(arena.push(Shape::Not{tests.back()}));
  }
  // sh:in on a property as lowered (no value outside the Or) and as
  // normalised (no value meets the And of negations).
  ShapeId any_of = arena.push(Shape::Or{tests});
  ShapeId lowered = arena.push(Shape::Count{Path::pred(ex("p")), {}, 0, arena.push(Shape::Not{any_of})});
  ShapeId normalised = arena.push(Shape::Count{Path::pred(ex("p")), {}, 0, arena.push(Shape::And{negations})});
  dataset::start_thread_profile();
  for (ShapeId shape : {lowered, normalised}) {
    EvaluationContext ctx(*frozen, arena, {}, nullptr);
    ASSERT_TRUE(ctx.profile_on);
    EXPECT_TRUE(evaluate_shape_atom(ctx, ex("f"), shape).holds);
    EXPECT_FALSE(evaluate_shape_atom(ctx, ex("g"), shape).holds);
    // A count and its three values, each a connective and a look-up.
    EXPECT_LT(ctx.evaluations, 20u) << "members tried one by one";
  }
  dataset::take_thread_profile();
}

}  // namespace
}  // namespace vezuzo::shape_eval
