// Shape evaluation on hand-built arenas: recursion on a cycle and a chain,
// the memo, counts, property pairs and node expressions.

#include <gtest/gtest.h>

#include "algebra/shape_arena.h"
#include "engine/dataset/frozen_dataset.h"
#include "engine/dataset/profile.h"
#include "engine/shape_eval/evaluation.h"
#include "engine/shape_eval/polarity.h"

namespace vezuzo::shape_eval {
namespace {

using algebra::Path;
using algebra::Shape;

rdf::Term ex(std::string_view local) { return rdf::Term::iri("http://example.org/" + std::string(local)); }

// A graph and the dataset frozen from it. Insertions come first and freeze() last: `frozen` is
// null until freeze() runs, and the tests dereference it to build their contexts. The fixture is
// declared ahead of the context in each test, so it outlives it.
struct Fixture {
  rdf::Graph graph;
  std::unique_ptr<dataset::FrozenDataset> frozen;
  // The graph is handed over by move, so nothing should be read from or added to `graph`
  // afterwards.
  void freeze() { frozen = std::move(dataset::FrozenDataset::freeze_data_graph(graph)).value(); }
};

// S = And(IRI kind, at least one p value conforming to S).
ShapeId recursive_shape(algebra::ShapeArena& arena) {
  // pending() gives out an id before the shape has a body. The count below needs that id to refer
  // back to S, and arena.set() then closes the loop. A shape built bottom-up with push() alone
  // could not contain itself.
  ShapeId s = arena.pending();
  ShapeId kind = arena.push(Shape::TestKind{{true, false, false}});
  // The bounds are min 1 and no max. A node without p values has a count of 0 and fails here
  // whatever is assumed about S, and this is what ends a chain.
  ShapeId count = arena.push(Shape::Count{Path::pred(ex("p")), 1, std::nullopt, s});
  arena.set(s, Shape::And{{kind, count}});
  return s;
}

// Runs the same shape over a ring a -> b -> a and over a chain a -> b. In the ring, asking about a
// leads to b and back to a; the pair met again is taken to hold, and nothing contradicts it, so
// both nodes hold. In the chain b has no p value, so its count is 0 against a minimum of 1; b
// fails, and a fails with it.
TEST(Evaluation, CycleHoldsCoinductivelyAndChainFails) {
  for (bool cycle : {true, false}) {
    Fixture f;
    f.graph.insert(ex("a"), ex("p"), ex("b"));
    if (cycle) f.graph.insert(ex("b"), ex("p"), ex("a"));
    f.freeze();
    algebra::ShapeArena arena;
    ShapeId s = recursive_shape(arena);
    // The context is built inside the loop, so answers memoised for the ring cannot reach the
    // chain, where the same pairs have the opposite answer.
    EvaluationContext ctx(*f.frozen, arena, {}, nullptr);
    EvalResult a = evaluate_shape_atom(ctx, ex("a"), s);
    EXPECT_EQ(a.holds, cycle);
    EXPECT_TRUE(a.assumption_free) << "the outermost pair settles its own cycle";
    // Asked in the context that already answered for a, so this also checks that the inner pair of
    // the cycle was not left with a provisional answer.
    EXPECT_EQ(evaluate_shape_atom(ctx, ex("b"), s).holds, cycle);
    // Both pairs are settled once the cycle closed without a failed assumption.
    EXPECT_EQ(ctx.memoised(s, ex("a")), std::optional<bool>(cycle));
    EXPECT_EQ(ctx.memoised(s, ex("b")), std::optional<bool>(cycle));
  }
}

// Shows through the counters, not just through equal answers, that a repeated question does no new
// work.
TEST(Evaluation, SecondQuestionIsAMemoHit) {
  Fixture f;
  f.graph.insert(ex("a"), ex("p"), ex("b"));
  f.freeze();
  algebra::ShapeArena arena;
  ShapeId s = recursive_shape(arena);
  // Profiling starts before the context is built, and the assertion on profile_on checks that the
  // context picked it up. The counter comparisons below rest on that.
  dataset::start_thread_profile();
  {
    EvaluationContext ctx(*f.frozen, arena, {}, nullptr);
    ASSERT_TRUE(ctx.profile_on);
    evaluate_shape_atom(ctx, ex("a"), s);
    // Taken after the first question, so the evaluations spent on a and b are already in the
    // number and the second question must leave it unchanged.
    std::uint64_t before = ctx.evaluations;
    evaluate_shape_atom(ctx, ex("a"), s);
    EXPECT_EQ(ctx.evaluations, before);
    // Exactly one hit: the chain a -> b meets no pair twice during the first question, so the hit
    // can only come from the second.
    EXPECT_EQ(ctx.memo_hits, 1u);
  }
  // The context's own block has closed by now, so the profile is taken once the context is gone.
  dataset::take_thread_profile();
}

// The memo is keyed by the dataset's term ids; a term the dictionary does
// not hold gets a key of the context's own and keeps it once interned, and
// equal terms (another node, another case of language tag) share one entry.
TEST(Evaluation, MemoKeysForTermsInAndOutOfTheDictionary) {
  Fixture f;
  f.graph.insert(ex("a"), ex("p"), ex("b"));
  f.graph.insert(ex("b"), ex("p"), ex("a"));
  // Puts the literal into the dictionary with the tag "en". The matching case asks with "EN"
  // first, so the lookup has to treat the two tags as one term.
  f.graph.insert(ex("c"), ex("p"), rdf::Term::lang_literal("x", "en"));
  f.freeze();
  algebra::ShapeArena arena;
  ShapeId s = recursive_shape(arena);
  // Asks for one p value of whatever kind. The literals are not the subject of a triple, so their
  // count is 0 and the shape fails for them without recursion.
  ShapeId some = arena.push(Shape::Count{Path::pred(ex("p")), 1, std::nullopt, arena.top()});
  struct Case {
    const char* name;
    ShapeId shape;
    rdf::Term focus;
    rdf::Term again;  // an equal term asked second
    bool holds;
  };
  std::vector<Case> cases = {
      {"in the data, on a cycle", s, ex("a"), ex("a"), true},
      {"outside the data", s, ex("ghost"), ex("ghost"), false},
      {"literal in the data, tag case", some, rdf::Term::lang_literal("x", "EN"),
       rdf::Term::lang_literal("x", "en"), false},
      {"literal outside the data, tag case", some, rdf::Term::lang_literal("y", "en"),
       rdf::Term::lang_literal("y", "EN"), false},
  };
  dataset::start_thread_profile();
  {
    EvaluationContext ctx(*f.frozen, arena, {}, nullptr);
    // The cases share one context, so later ones run against a memo that already holds the earlier
    // answers. A key clash between two terms asked for the same shape would show up as a wrong
    // answer or a missing entry.
    for (const Case& c : cases) {
      SCOPED_TRACE(c.name);
      EXPECT_EQ(evaluate_shape_atom(ctx, c.focus, c.shape).holds, c.holds);
      // The snapshot sits between the two questions: the first may evaluate as much as it needs,
      // the second must find the entry made under the other spelling of the term.
      std::uint64_t before = ctx.evaluations;
      EXPECT_EQ(evaluate_shape_atom(ctx, c.again, c.shape).holds, c.holds);
      EXPECT_EQ(ctx.evaluations, before) << "a memo hit";
      EXPECT_EQ(ctx.memoised(c.shape, c.again), std::optional<bool>(c.holds));
    }
    // Interned after it was keyed: the same entry is found.
    ASSERT_TRUE(f.frozen->dictionary().intern_term(ex("ghost")).ok());
    // Interning gave the ghost term an id after the memo had filed it under the context's own key.
    // If the lookup went straight to the new id, the pair would be evaluated again and this count
    // would rise.
    std::uint64_t before = ctx.evaluations;
    EXPECT_FALSE(evaluate_shape_atom(ctx, ex("ghost"), s).holds);
    EXPECT_EQ(ctx.evaluations, before);
    EXPECT_EQ(ctx.memoised(s, ex("ghost")), std::optional<bool>(false));
    // A term met first after it was interned keys by its id.
    ASSERT_TRUE(f.frozen->dictionary().intern_term(ex("late")).ok());
    EXPECT_FALSE(evaluate_shape_atom(ctx, ex("late"), s).holds);
    EXPECT_EQ(ctx.memoised(s, ex("late")), std::optional<bool>(false));
    // A pair that was not asked gives nullopt, which callers must keep apart from a stored false.
    EXPECT_EQ(ctx.memoised(s, ex("never")), std::nullopt);
  }
  dataset::take_thread_profile();
}

// A table of single shapes over one shared graph. The subject names matter: n carries the plain
// value sets, m and k the language tags, and j and i the values reached through two intermediate
// nodes. Adding a triple to one of these subjects can change several rows, the closed ones on n in
// particular.
TEST(Evaluation, AtomTable) {
  Fixture f;
  f.graph.insert(ex("n"), ex("q"), ex("x"));
  f.graph.insert(ex("n"), ex("r"), ex("x"));
  f.graph.insert(ex("n"), ex("r"), ex("y"));
  f.graph.insert(ex("n"), ex("v"), rdf::Term::typed_literal("1", "http://www.w3.org/2001/XMLSchema#integer"));
  f.graph.insert(ex("n"), ex("w"), rdf::Term::typed_literal("2", "http://www.w3.org/2001/XMLSchema#integer"));
  f.graph.insert(ex("n"), ex("w"), rdf::Term::literal("a"));
  f.graph.insert(ex("n"), ex("two"), rdf::Term::typed_literal("2", "http://www.w3.org/2001/XMLSchema#integer"));
  f.graph.insert(ex("m"), ex("l"), rdf::Term::lang_literal("a", "en"));
  f.graph.insert(ex("m"), ex("l"), rdf::Term::lang_literal("b", "EN"));
  f.graph.insert(ex("k"), ex("l"), rdf::Term::lang_literal("a", "en"));
  f.graph.insert(ex("k"), ex("l"), rdf::Term::literal("a"));
  // Two routes to one value: along a path it is one value, not a clash.
  rdf::Term int1 = rdf::Term::typed_literal("1", "http://www.w3.org/2001/XMLSchema#integer");
  rdf::Term int3 = rdf::Term::typed_literal("3", "http://www.w3.org/2001/XMLSchema#integer");
  // From j, via then l reaches "a"@en through both h1 and h2, which is a single value. The same
  // two nodes give the number set {1, 3} along via then num.
  f.graph.insert(ex("j"), ex("via"), ex("h1"));
  f.graph.insert(ex("j"), ex("via"), ex("h2"));
  f.graph.insert(ex("h1"), ex("l"), rdf::Term::lang_literal("a", "en"));
  f.graph.insert(ex("h2"), ex("l"), rdf::Term::lang_literal("a", "en"));
  f.graph.insert(ex("h1"), ex("num"), int1);
  f.graph.insert(ex("h2"), ex("num"), int3);
  f.graph.insert(ex("j"), ex("w"), int3);
  // From i, via then l reaches "a"@en and "c"@EN. These are two different values whose tags are
  // equal apart from case, so this route does clash.
  f.graph.insert(ex("i"), ex("via"), ex("h1"));
  f.graph.insert(ex("i"), ex("via"), ex("h3"));
  f.graph.insert(ex("h3"), ex("l"), rdf::Term::lang_literal("c", "EN"));
  f.freeze();
  algebra::ShapeArena arena;
  ShapeId top = arena.top();
  // Used by the row with min 2: the r values of n are x and y, only x conforms, and the count of 1
  // falls short of 2.
  ShapeId is_x = arena.push(Shape::TestConst{ex("x")});
  struct Case {
    const char* name;
    Shape shape;
    rdf::Term focus;
    bool holds;
  };
  // Comparisons must hold for every pair of values. So 1 against {2, "a"} fails although 1 < 2,
  // because a number does not compare with the string. {1, 3} against {3} fails for lt at 3 < 3
  // and passes for le at 3 <= 3. An empty side leaves no pair to fail, so those rows hold. The
  // closed rows differ only in allowing `two`, a predicate that n does have.
  std::vector<Case> cases = {
      {"count without bounds, no values", Shape::Count{Path::pred(ex("none")), {}, {}, top}, ex("n"), true},
      {"count min 2, one value fails", Shape::Count{Path::pred(ex("r")), 2, {}, is_x}, ex("n"), false},
      {"count max 1 over two", Shape::Count{Path::pred(ex("r")), {}, 1, top}, ex("n"), false},
      {"uniqueLang en/EN clash", Shape::UniqueLang{Path::pred(ex("l"))}, ex("m"), false},
      {"uniqueLang en and plain", Shape::UniqueLang{Path::pred(ex("l"))}, ex("k"), true},
      {"eq both empty", Shape::Eq{Path::pred(ex("none")), ex("none2")}, ex("n"), true},
      {"eq {x} vs {x,y}", Shape::Eq{Path::pred(ex("q")), ex("r")}, ex("n"), false},
      {"disj shares x", Shape::Disj{Path::pred(ex("q")), ex("r")}, ex("n"), false},
      {"lt 1 vs 2 and a string", Shape::Lt{Path::pred(ex("v")), ex("w")}, ex("n"), false},
      {"le 2 vs 2", Shape::Le{Path::pred(ex("two")), ex("two")}, ex("n"), true},
      {"lt 2 vs 2", Shape::Lt{Path::pred(ex("two")), ex("two")}, ex("n"), false},
      {"lt empty path", Shape::Lt{Path::pred(ex("none")), ex("w")}, ex("n"), true},
      {"uniqueLang one value by two routes", Shape::UniqueLang{Path::seq({Path::pred(ex("via")), Path::pred(ex("l"))})}, ex("j"), true},
      {"uniqueLang en/EN by two routes", Shape::UniqueLang{Path::seq({Path::pred(ex("via")), Path::pred(ex("l"))})}, ex("i"), false},
      {"uniqueLang outside the data", Shape::UniqueLang{Path::pred(ex("l"))}, ex("ghost"), true},
      {"lt along a sequence, 1 and 3 vs 3", Shape::Lt{Path::seq({Path::pred(ex("via")), Path::pred(ex("num"))}), ex("w")}, ex("j"), false},
      {"le along a sequence, 1 and 3 vs 3", Shape::Le{Path::seq({Path::pred(ex("via")), Path::pred(ex("num"))}), ex("w")}, ex("j"), true},
      {"lt outside the data", Shape::Lt{Path::pred(ex("v")), ex("w")}, ex("ghost"), true},
      {"closed allows q r v w two", Shape::Closed::of({ex("q"), ex("r"), ex("v"), ex("w"), ex("two")}), ex("n"), true},
      {"closed misses two", Shape::Closed::of({ex("q"), ex("r"), ex("v"), ex("w")}), ex("n"), false},
  };
  // ids[i] belongs to cases[i]. The shapes are pushed before the context is built, so the arena is
  // complete when evaluation starts.
  std::vector<ShapeId> ids;
  for (const Case& c : cases) ids.push_back(arena.push(c.shape));
  EvaluationContext ctx(*f.frozen, arena, {}, nullptr);
  for (std::size_t i = 0; i < cases.size(); ++i) {
    EXPECT_EQ(evaluate_shape_atom(ctx, cases[i].focus, ids[i]).holds, cases[i].holds) << cases[i].name;
  }
}

// An expression shape holds when its node expression yields the boolean term true. The rows around
// it fix what does not count: the typed "1", a plain string, an empty result and a function
// without a definition.
TEST(Evaluation, ExpressionsNeedTrueAndEmptyFails) {
  Fixture f;
  rdf::Term t = rdf::Term::typed_literal("true", "http://www.w3.org/2001/XMLSchema#boolean");
  // In XSD "1" and "true" denote the same boolean value. The row using this term expects a
  // failure, so the check is on the term and not on the value.
  rdf::Term one = rdf::Term::typed_literal("1", "http://www.w3.org/2001/XMLSchema#boolean");
  f.graph.insert(ex("n"), ex("ok"), t);
  f.graph.insert(ex("n"), ex("one"), one);
  // A plain literal has the datatype xsd:string, so the same text is still a different term from
  // the typed boolean.
  f.graph.insert(ex("n"), ex("plain"), rdf::Term::literal("true"));
  f.freeze();
  algebra::ShapeArena arena;
  using algebra::NodeExpr;
  struct Case {
    const char* name;
    NodeExpr expr;
    bool holds;
  };
  std::vector<Case> cases = {
      {"path to true", NodeExpr::make_path(Path::pred(ex("ok"))), true},
      {"typed 1", NodeExpr::make_path(Path::pred(ex("one"))), false},
      {"plain true", NodeExpr::make_path(Path::pred(ex("plain"))), false},
      {"empty set", NodeExpr::make_path(Path::pred(ex("none"))), false},
      {"undefined function", NodeExpr::make_function(ex("f"), {NodeExpr::make_this()}), false},
      {"filter keeps true", NodeExpr::make_filter(NodeExpr::make_path(Path::pred(ex("ok"))), arena.top()), true},
  };
  std::vector<ShapeId> ids;
  for (const Case& c : cases) ids.push_back(arena.push(Shape::Expression{c.expr}));
  EvaluationContext ctx(*f.frozen, arena, {}, nullptr);
  for (std::size_t i = 0; i < cases.size(); ++i) {
    EXPECT_EQ(evaluate_shape_atom(ctx, ex("n"), ids[i]).holds, cases[i].holds) << cases[i].name;
  }
  // The undefined function makes its row fail and leaves a message in the context instead of
  // stopping the run; the filter row after it still gets its answer. The assertion guards the
  // index on the next line.
  ASSERT_FALSE(ctx.errors.empty());
  EXPECT_EQ(ctx.errors[0], "function expression <http://example.org/f> has no sh:SPARQLFunction definition");
}

// Every value must not fail S: the lowering's form of sh:node under a
// property. Entered from a node outside the ring, the first pair met again is
// the negated one; assuming it fails keeps the greatest fixed point.
TEST(Evaluation, NegatedReentryKeepsTheGreatestFixedPoint) {
  algebra::ShapeArena arena;
  // Reserves the id of S so that the negation below can point at it. The loop then runs S, body,
  // all, negated and back to S.
  ShapeId s = arena.pending();
  ShapeId leaf = arena.push(Shape::TestKind{{true, false, false}});
  ShapeId negated = arena.push(Shape::Not{s});
  // No p value may conform to Not S, which is the same as saying that every p value conforms to S.
  // With no minimum, a node without p values passes.
  ShapeId all = arena.push(Shape::Count{Path::pred(ex("p")), std::nullopt, 0, negated});
  ShapeId body = arena.push(Shape::And{{leaf, all}});
  arena.set(s, Shape::Annotated{algebra::Severity::violation(), algebra::make_messages({}), body});

  // The result is indexed by shape id. The sign flips under the maximum count and again under Not:
  // S, body and all are positive, negated is negative, and the step back to S is positive again.
  // Two flips per round make the recursion consistent; a single one would make it depend on its
  // own negation.
  std::vector<std::int8_t> polarity = recursive_polarity(arena);
  EXPECT_EQ(polarity[s], 1);
  EXPECT_EQ(polarity[body], 1);
  EXPECT_EQ(polarity[all], 1);
  EXPECT_EQ(polarity[negated], -1);
  EXPECT_EQ(polarity[leaf], 0) << "outside the recursive group";

  // Without the literal, a and b only point at one another and hold by the cycle. With it, b has a
  // p value that is no IRI and so fails `leaf`; b then fails, a fails through b, and start fails
  // through a.
  for (bool broken : {false, true}) {
    Fixture f;
    f.graph.insert(ex("start"), ex("p"), ex("a"));
    f.graph.insert(ex("a"), ex("p"), ex("b"));
    f.graph.insert(ex("b"), ex("p"), ex("a"));
    if (broken) f.graph.insert(ex("b"), ex("p"), rdf::Term::literal("x"));
    f.freeze();
    EvaluationContext ctx(*f.frozen, arena, {}, nullptr);
    EvalResult r = evaluate_shape_atom(ctx, ex("start"), s);
    EXPECT_EQ(r.holds, !broken);
    EXPECT_TRUE(r.assumption_free);
    // Only start was asked. The nodes of the ring must have been settled along the way, with final
    // answers and not with the assumption made at re-entry.
    for (const char* node : {"a", "b"}) {
      EXPECT_EQ(ctx.memoised(s, ex(node)), std::optional<bool>(!broken)) << node;
    }
  }
}

}  // namespace
}  // namespace vezuzo::shape_eval

namespace vezuzo::shape_eval {
namespace {

// Only some pairs take memo slots and a focus's values are read through a
// small cache: whatever order pairs are asked in one context, each answer
// must be the one a fresh context gives. Forty foci ask for more predicate
// runs than the cache keeps; the shapes mix a cycle through a count, a
// negated cycle, a deep shape shared by two parents on the same focus and
// reached as a counted value, and an alternative.
TEST(Evaluation, AnswersDoNotDependOnWhatWasAskedBefore) {
  Fixture f;
  const int n = 40;
  auto node = [](int i) { return ex("n" + std::to_string(i)); };
  for (int i = 0; i < n; ++i) {
    // Nodes 6, 13, 20, 27 and 34 get no p edge, and 39 leads back to 0. A p walk from node 0
    // therefore stops at 6.
    if (i % 7 != 6) f.graph.insert(node(i), ex("p"), node((i + 1) % n));
    // The remainder by 3 decides the q values: one IRI for 0, two IRIs for 1, one literal for 2.
    // Only the first group satisfies `shared`, since the second breaks the maximum of 1 and the
    // third has a literal.
    if (i % 3 == 0) f.graph.insert(node(i), ex("q"), node((i + 5) % n));
    if (i % 3 == 1) f.graph.insert(node(i), ex("q"), node((i + 2) % n)), f.graph.insert(node(i), ex("q"), node(i));
    if (i % 3 == 2) f.graph.insert(node(i), ex("q"), rdf::Term::literal("v" + std::to_string(i)));
    // Node 0 reaches 3, which satisfies `shared`, while node 4 reaches 7, which has two q values
    // and does not. So via_r splits as well.
    if (i % 4 == 0) f.graph.insert(node(i), ex("r"), node((i + 3) % n));
  }
  f.freeze();
  algebra::ShapeArena arena;
  ShapeId iri = arena.push(Shape::TestKind{{true, false, false}});
  ShapeId literal = arena.push(Shape::TestKind{{false, false, true}});
  // One q value, and no literal among them: deep, not recursive.
  ShapeId one_q = arena.push(Shape::Count{Path::pred(ex("q")), 1, 1, arena.top()});
  ShapeId no_literal_q = arena.push(Shape::Count{Path::pred(ex("q")), std::nullopt, 0, literal});
  ShapeId shared = arena.push(Shape::And{{one_q, no_literal_q}});
  // A p chain of IRIs ending nowhere fails; the ring's rest holds coinductively.
  ShapeId chain = arena.pending();
  ShapeId chain_next = arena.push(Shape::Count{Path::pred(ex("p")), 1, std::nullopt, chain});
  arena.set(chain, Shape::And{{iri, chain_next}});
  // Every p value must not fail the negated cycle.
  ShapeId guarded = arena.pending();
  // With the maximum of 0 below, this negation demands that every p value is guarded. Node 6 holds
  // because it has one IRI under q and no p value; node 0 fails because its p value, node 1, has
  // two q values.
  ShapeId not_guarded = arena.push(Shape::Not{guarded});
  ShapeId all_p = arena.push(Shape::Count{Path::pred(ex("p")), std::nullopt, 0, not_guarded});
  arena.set(guarded, Shape::Annotated{algebra::Severity::violation(), algebra::make_messages({}),
                                      arena.push(Shape::And{{shared, all_p}})});
  ShapeId via_r = arena.push(Shape::Count{Path::pred(ex("r")), 1, std::nullopt, shared});
  ShapeId either = arena.push(Shape::Or{{via_r, shared, chain}});
  // `shared` is asked on the focus directly and again through `either` on the same focus, which
  // gives the memo a pair with two parents.
  ShapeId both = arena.push(Shape::And{{shared, either}});
  const std::vector<ShapeId> shapes = {shared, chain, guarded, via_r, either, both, one_q};

  // The reference answer: a new context for each question starts with an empty memo, so no earlier
  // question can influence it.
  auto fresh = [&](ShapeId shape, int i) {
    EvaluationContext ctx(*f.frozen, arena, {}, nullptr);
    return evaluate_shape_atom(ctx, node(i), shape).holds;
  };
  std::vector<std::pair<ShapeId, int>> pairs;
  for (ShapeId shape : shapes) {
    for (int i = 0; i < n; ++i) pairs.emplace_back(shape, i);
  }
  bool some_hold = false, some_fail = false;
  for (bool reversed : {false, true}) {
    SCOPED_TRACE(reversed ? "asked in reverse" : "asked in order");
    // Reversing in place is enough because this is the last pass. The context below is new in each
    // pass, so the second order does not profit from the memo of the first.
    if (reversed) std::reverse(pairs.begin(), pairs.end());
    EvaluationContext ctx(*f.frozen, arena, {}, nullptr);
    for (auto [shape, i] : pairs) {
      const bool expected = fresh(shape, i);
      (expected ? some_hold : some_fail) = true;
      EXPECT_EQ(evaluate_shape_atom(ctx, node(i), shape).holds, expected) << "shape " << shape << " at n" << i;
      std::optional<bool> kept = ctx.memoised(shape, node(i));
      // An absent entry is allowed, since not every pair is given a memo slot. An entry that is
      // present must agree with the fresh answer.
      if (kept) {
        EXPECT_EQ(*kept, expected) << "memo of shape " << shape << " at n" << i;
      }
    }
  }
  // Without both outcomes, an evaluator giving one constant answer would pass the loop above.
  EXPECT_TRUE(some_hold && some_fail) << "the data should split the answers";
}

}  // namespace
}  // namespace vezuzo::shape_eval
