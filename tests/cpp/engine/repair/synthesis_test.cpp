/*
 * Builds failure evidence by hand, synthesizes a repair tree from it and compares the rendered
 * tree with an exact text. Small helpers assemble failures and held satisfactions around the focus
 * f, and tree_of wraps one failure in a FocusFailure and runs the synthesis on a shared shape
 * arena. A table of named cases feeds the first test, which also matches node ids against origins;
 * the later tests look into the origins and at the nesting limit. A negation switches sides: a
 * failed one contains a satisfaction to break, a held one contains a failure to repair.
 */
#include "engine/repair/synthesis.h"

#include <gtest/gtest.h>

#include "engine/repair/builders.h"

namespace vezuzo::repair {
namespace {

using namespace testing;

RepairTree tree_of(Failure failure, std::uint64_t statement = 0, SynthesisLimits limits = {}) {
  // Static, so it is built on the first call and outlives the returned trees.
  static const algebra::ShapeArena arena = test_arena();
  return repair_tree_for_failure(FocusFailure{iri("f"), statement, std::move(failure)}, arena,
                                 limits);
}

// In `expected`, #n is a node id, <low..high> the bounds of a Repeat, and ?n a hole whose
// constraint stands in the braces. Children are numbered before their parent, so an Edits inside a
// Repeat is 0 and the Repeat 1. A dropped node leaves a gap in the ids.
struct Case {
  std::string name;
  Failure failure;
  std::string expected;
};

Failure all_of(std::vector<Failure> failed) {
  return Failure(failure::All{kNode, iri("f"), std::move(failed)});
}
Failure any_of(std::vector<Failure> branches) {
  return Failure(failure::Any{kOther, iri("f"), std::move(branches)});
}
// One value over a maximum of 0, with the value's own failed test in per_value. The expected texts
// show the effect: the value is replaced by one that meets the test, not deleted through a Repeat.
Failure per_value_high(ShapeId test, const rdf::Term& value) {
  Failure f = count_high(iri("f"), pred("p"), {value}, 0);
  // std::get throws if count_high returns another alternative, so a changed builder stops the test
  // here.
  std::get<failure::CountHigh>(f.value).per_value.emplace_back(
      value, atom_fail(test, value, edge(iri("f"), "p", value)));
  return f;
}
// An offending pair names the left value first. The supports tell by which edge a value was
// reached, and so what a repair could delete.
Failure relational(RelKind kind, std::vector<TermSupport> lhs, std::vector<TermSupport> rhs,
                   std::vector<std::pair<rdf::Term, rdf::Term>> offending) {
  return Failure(failure::Relational{kOther, iri("f"), kind, std::move(lhs), std::move(rhs),
                                     std::move(offending)});
}
Satisfaction count_held(std::optional<std::uint64_t> min, std::vector<SupportedSatisfaction> m) {
  // Taken before m is moved: a braced list is evaluated left to right, so m.size() after
  // std::move(m) would read a moved-from vector.
  const std::uint64_t n = m.size();
  return Satisfaction(
      satisfaction::CountHeld{kOther, iri("f"), pred("p"), kTop, std::move(m), n, min, std::nullopt});
}
Satisfaction for_all(std::vector<SupportedSatisfaction> values) {
  return Satisfaction(
      satisfaction::ForAllHeld{kOther, iri("f"), pred("p"), kInteger, std::move(values)});
}
// A value reached by (f, p, v) whose qualifier holds because of (v, q, w).
SupportedSatisfaction value_with_q(std::string_view v, std::string_view w) {
  const rdf::Term value = iri(v);
  // The inner support starts at the value, not at f. Breaking the qualifier therefore deletes (v,
  // q, w) and keeps (f, p, v).
  return held_value(value, edge(iri("f"), "p", value),
                    count_held(1, {held_value(iri(w), edge(value, "q", iri(w)),
                                              Satisfaction(satisfaction::Irrefutable{kTop}))}));
}

std::vector<Case> cases() {
  const rdf::Term f = iri("f");
  const rdf::Term lit = rdf::Term::literal("L");
  std::vector<Case> out;
  // No edge leads to the tested node because it is the focus itself, so there is nothing to
  // replace.
  out.push_back({"value test at the focus itself", atom_fail(kInteger, f, std::nullopt),
                 "Blocked#0(identity)"});
  // This case and the next three share their edits; the kind of the failed test decides the
  // constraint on ?0.
  out.push_back({"datatype of a value: replace it", per_value_high(kInteger, lit),
                 "Edits#0[- <urn:f> <urn:p> \"L\", + <urn:f> <urn:p> ?0]{?0 value type}"});
  out.push_back({"constant of a value", per_value_high(kConstC, lit),
                 "Edits#0[- <urn:f> <urn:p> \"L\", + <urn:f> <urn:p> ?0]{?0 = <urn:c>}"});
  out.push_back({"node kind of a value", per_value_high(kIriKind, lit),
                 "Edits#0[- <urn:f> <urn:p> \"L\", + <urn:f> <urn:p> ?0]{?0 kind iri}"});
  out.push_back({"class-like test of a value", per_value_high(kNode, lit),
                 "Edits#0[- <urn:f> <urn:p> \"L\", + <urn:f> <urn:p> ?0]{?0 conforms 4}"});
  // The edge runs from v to f, so the value is its subject: the hole takes the subject's place and
  // f stays the object.
  out.push_back({"value reached along an inverse step",
                 atom_fail(kInteger, iri("v"), edge(iri("v"), "p", f)),
                 "Edits#0[- <urn:v> <urn:p> <urn:f>, + ?0 <urn:p> <urn:f>]{?0 value type}"});
  // Three required less one present gives the lower bound 2. There is no upper bound, since more
  // values cannot break a minimum.
  out.push_back({"minCount 3 with one value", count_low(f, pred("p"), 1, 3),
                 "Repeat#1<2..>(Edits#0[+ <urn:f> <urn:p> ?0]{?0 any})"});
  // The end value takes ?0 and the nodes on the way take ?1 and ?2, which must be fresh.
  out.push_back({"minCount over a sequence",
                 count_low(f, algebra::Path::make_seq({pred("a"), pred("b"), pred("c")}), 0, 1),
                 "Repeat#1<1..>(Edits#0[+ <urn:f> <urn:a> ?1, + ?1 <urn:b> ?2, + ?2 <urn:c> ?0]"
                 "{?1 fresh, ?2 fresh, ?0 any})"});
  out.push_back({"minCount over an inverse", count_low(f, inv("p"), 0, 1),
                 "Repeat#1<1..>(Edits#0[+ ?0 <urn:p> <urn:f>]{?0 any})"});
  // One step of the closure already reaches a new value, so the edit equals that of plain p.
  out.push_back({"minCount over a closure", count_low(f, algebra::Path::make_star(pred("p")), 0, 1),
                 "Repeat#1<1..>(Edits#0[+ <urn:f> <urn:p> ?0]{?0 any})"});
  // The closure over b may match zero steps, so the object of the a edge is itself a value of the
  // path and no b edge is needed.
  out.push_back({"minCount over a trailing closure",
                 count_low(f, algebra::Path::make_seq({pred("a"), algebra::Path::make_star(pred("b"))}),
                           0, 1),
                 "Repeat#1<1..>(Edits#0[+ <urn:f> <urn:a> ?0]{?0 any})"});
  out.push_back({"minCount over an alternative",
                 count_low(f, algebra::Path::make_alt({pred("a"), pred("b")}), 0, 1),
                 "Blocked#0(unsupported: path materialization)"});
  out.push_back({"minCount over an inverse sequence step",
                 count_low(f,
                           algebra::Path::make_seq({pred("a"), algebra::Path::make_inverse(
                                                                   algebra::Path::make_seq(
                                                                       {pred("a"), pred("b")}))}),
                           0, 1),
                 "Blocked#0(unsupported: path materialization)"});
  // The new value must meet the qualifier and its siblings together. kNode is shape 4, as in the
  // class-like case; naming it twice gives one entry and the top shape gives none, so four shapes
  // shrink to 4,5.
  out.push_back({"qualified minCount with a sibling",
                 count_low(f, pred("p"), 0, 1, kNode, {kOther, kNode, kTop}),
                 "Repeat#1<1..>(Edits#0[+ <urn:f> <urn:p> ?0]{?0 conforms 4,5})"});
  out.push_back({"qualified minCount by a datatype", count_low(f, pred("p"), 0, 2, kInteger, {kInteger}),
                 "Repeat#1<2..>(Edits#0[+ <urn:f> <urn:p> ?0]{?0 value type})"});
  // Five values less the two permitted gives 3 for both bounds; which three go is left open in ?0.
  out.push_back({"maxCount 2 with five values",
                 count_high(f, pred("p"), {iri("a"), iri("b"), iri("c"), iri("d"), iri("e")}, 2),
                 "Repeat#1<3..3>(Edits#0[- <urn:f> <urn:p> ?0]"
                 "{?0 one of <urn:a> <urn:b> <urn:c> <urn:d> <urn:e>})"});
  out.push_back({"maxCount over an inverse", count_high(f, inv("p"), {iri("a"), iri("b")}, 1),
                 "Blocked#0(unsupported: maxCount over a compound path)"});
  // One value against a maximum of 1 leaves 1 - 1 = 0 deletions, which gives a blocked node and
  // not a Repeat of zero.
  out.push_back({"maxCount with nothing to delete", count_high(f, pred("p"), {iri("a")}, 1),
                 "Blocked#0(unsupported: maxCount: nothing to delete)"});
  // The left value has an empty support, so the relation has no edge to delete there. Its block
  // spreads to the conjunction although the first part could be repaired.
  out.push_back({"relation whose values hang on no edge",
                 all_of({atom_fail(kInteger, lit, edge(f, "p", lit)),
                         relational(RelKind::Lt, {{f, PathSupport::empty()}}, {{f, edge(f, "q", f)}},
                                    {{f, f}})}),
                 "Blocked#3(identity)"});
  out.push_back({"empty disjunction", any_of({}), "Blocked#0(unsupported: empty disjunction)"});
  // A conjunction needs each part repaired, so the blocked second part discards the repairs of the
  // first and third.
  out.push_back({"conjunction stops at a blocked part",
                 all_of({atom_fail(kInteger, lit, edge(f, "p", lit)),
                         atom_fail(kInteger, f, std::nullopt),
                         atom_fail(kInteger, lit, edge(f, "p", lit))}),
                 "Blocked#3(identity)"});
  out.push_back({"disjunction of blocked branches keeps the last reason",
                 any_of({atom_fail(kInteger, f, std::nullopt),
                         Failure(failure::Opaque{kOther, f, {}, std::nullopt})}),
                 "Blocked#2(opaque)"});
  // The blocked first branch used up id 0. Hole numbers run through the whole tree too, so the
  // last branch starts at ?1.
  out.push_back({"disjunction keeps its repairable branches",
                 any_of({atom_fail(kInteger, f, std::nullopt),
                         atom_fail(kInteger, lit, edge(f, "p", lit)),
                         count_low(f, pred("q"), 0, 1)}),
                 "Any#4(Edits#1[- <urn:f> <urn:p> \"L\", + <urn:f> <urn:p> ?0]{?0 value type}, "
                 "Repeat#3<1..>(Edits#2[+ <urn:f> <urn:q> ?1]{?1 any}))"});
  // Removing the shared value from either side is enough, hence a choice and not a conjunction.
  out.push_back({"disjoint with a shared value",
                 relational(RelKind::Disj, {{iri("a"), edge(f, "p", iri("a"))}},
                            {{iri("a"), edge(f, "q", iri("a"))}}, {{iri("a"), iri("a")}}),
                 "Any#2(Edits#0[- <urn:f> <urn:p> <urn:a>], Edits#1[- <urn:f> <urn:q> <urn:a>])"});
  // 5 is less than neither 1 nor 2, which gives two offending pairs with the same left value. Each
  // pair yields its own child, so both children name the same edge.
  out.push_back({"lessThan deletes the left value only",
                 relational(RelKind::Lt, {{integer("5"), edge(f, "p", integer("5"))}},
                            {{integer("1"), edge(f, "q", integer("1"))},
                             {integer("2"), edge(f, "q", integer("2"))}},
                            {{integer("5"), integer("1")}, {integer("5"), integer("2")}}),
                 "All#2(Edits#0[- <urn:f> <urn:p> \"5\"^^<http://www.w3.org/2001/XMLSchema#integer>], "
                 "Edits#1[- <urn:f> <urn:p> \"5\"^^<http://www.w3.org/2001/XMLSchema#integer>])"});
  out.push_back({"equals is never reconciled",
                 relational(RelKind::Eq, {{iri("a"), edge(f, "p", iri("a"))}}, {}, {{iri("a"), iri("a")}}),
                 "Blocked#0(unsupported: sh:equals reconciliation)"});
  out.push_back({"closed shape deletes its offenders",
                 Failure(failure::Closed{kOther, f, {{iri("q"), integer("1")}, {iri("r"), lit}}}),
                 "Edits#0[- <urn:f> <urn:q> \"1\"^^<http://www.w3.org/2001/XMLSchema#integer>, "
                 "- <urn:f> <urn:r> \"L\"]"});
  // Falsification: a negation fails because its inner shape holds.
  out.push_back({"negated test at the focus", not_fail(f, atom_held(kInteger, f, PathSupport::empty())),
                 "Blocked#0(identity)"});
  // Deleting the edge takes v out of reach of the test. Unlike a failed value test, nothing is
  // added in its place.
  out.push_back({"negated test at a value", not_fail(f, atom_held(kInteger, iri("v"), edge(f, "p", iri("v")))),
                 "Edits#0[- <urn:f> <urn:p> <urn:v>]"});
  out.push_back({"negated top", not_fail(f, Satisfaction(satisfaction::Irrefutable{kTop})),
                 "Blocked#0(unsupported: tautology)"});
  out.push_back({"negated recursion", not_fail(f, Satisfaction(satisfaction::Coinductive{kNode, f})),
                 "Blocked#0(coinductive)"});
  out.push_back({"negated SPARQL", not_fail(f, Satisfaction(satisfaction::Blocked{kOther, f, BlockReason::OpaqueSparql})),
                 "Blocked#0(opaque)"});
  out.push_back({"negated closed shape",
                 not_fail(f, Satisfaction(satisfaction::Blocked{kOther, f, BlockReason::ClosedNeedsAdd})),
                 "Blocked#0(unsupported: closed needs an addition)"});
  out.push_back({"negated relation",
                 not_fail(f, Satisfaction(satisfaction::Blocked{kOther, f, BlockReason::Unsupported})),
                 "Blocked#0(unsupported: relational falsification)"});
  // An empty `min` stands for a held maximum, which deletions cannot break.
  out.push_back({"negated maxCount", not_fail(f, count_held(std::nullopt, {})),
                 "Blocked#0(unsupported: falsify maxCount needs adds)"});
  // No count lies below 0, so a minimum of 0 cannot be broken by deleting either and ends in the
  // same block.
  out.push_back({"negated minCount 0", not_fail(f, count_held(0, {})),
                 "Blocked#0(unsupported: falsify maxCount needs adds)"});
  {
    // Each match is broken by deleting its edge, which takes the count from 3 to 0 and so below
    // the minimum of 2.
    std::vector<SupportedSatisfaction> m;
    for (const char* v : {"a", "b", "c"}) {
      m.push_back(held_value(iri(v), edge(f, "p", iri(v)), atom_held(kIriKind, iri(v), edge(f, "p", iri(v)))));
    }
    out.push_back({"negated minCount 2 with three values", not_fail(f, count_held(2, std::move(m))),
                   "All#3(Edits#0[- <urn:f> <urn:p> <urn:a>], Edits#1[- <urn:f> <urn:p> <urn:b>], "
                   "Edits#2[- <urn:f> <urn:p> <urn:c>])"});
  }
  // "must not have p": the matches hold the top shape, so their edges go.
  out.push_back({"must not have p",
                 not_fail(f, count_held(1, {held_value(iri("a"), edge(f, "p", iri("a")),
                                                       Satisfaction(satisfaction::Irrefutable{kTop})),
                                            held_value(iri("b"), edge(f, "p", iri("b")),
                                                       Satisfaction(satisfaction::Irrefutable{kTop}))})),
                 "All#4(Edits#1[- <urn:f> <urn:p> <urn:a>], Edits#3[- <urn:f> <urn:p> <urn:b>])"});
  // A universal is broken by a value that stops qualifying, never by
  // deleting the value.
  out.push_back({"negated universal over plain values",
                 not_fail(f, for_all({held_value(iri("a"), edge(f, "p", iri("a")),
                                                 atom_held(kIriKind, iri("a"), edge(f, "p", iri("a"))))})),
                 "Blocked#1(unsupported: falsify a universal needs an addition)"});
  out.push_back({"negated universal without values", not_fail(f, for_all({})),
                 "Blocked#0(unsupported: falsify a universal needs an addition)"});
  // One broken value breaks the universal, so the values become branches of an Any. Each branch
  // cuts the q edge behind a qualifier and leaves the p edge from f alone.
  out.push_back({"negated universal breaks one value below it",
                 not_fail(f, for_all({value_with_q("a", "x"), value_with_q("b", "y")})),
                 "Any#4(Edits#1[- <urn:a> <urn:q> <urn:x>], Edits#3[- <urn:b> <urn:q> <urn:y>])"});
  // The two negations cancel out: the tree equals that of the atom failure on its own.
  out.push_back({"double negation repairs the innermost failure",
                 not_fail(f, not_held(f, atom_fail(kInteger, lit, edge(f, "p", lit)))),
                 "Edits#0[- <urn:f> <urn:p> \"L\", + <urn:f> <urn:p> ?0]{?0 value type}"});
  {
    // Each held branch would have to be broken; with just one, no All is put around the deletion.
    Satisfaction any_held(satisfaction::AnyHeld{
        kOther, f, {atom_held(kInteger, iri("v"), edge(f, "p", iri("v")))}});
    out.push_back({"negated disjunction with one held branch", not_fail(f, std::move(any_held)),
                   "Edits#0[- <urn:f> <urn:p> <urn:v>]"});
  }
  {
    // One broken part is enough here. The part at the focus is blocked and left out, and the
    // single remaining way needs no Any around it.
    Satisfaction all_held(satisfaction::AllHeld{
        kNode, f, {atom_held(kInteger, iri("v"), edge(f, "p", iri("v"))), atom_held(kInteger, f, PathSupport::empty())}});
    out.push_back({"negated conjunction breaks what it can", not_fail(f, std::move(all_held)),
                   "Edits#0[- <urn:f> <urn:p> <urn:v>]"});
  }
  return out;
}

TEST(RepairSynthesis, TurnsEachFailureIntoItsRepair) {
  // Not const, because the failure is moved out of the case; its name and expected text stay
  // usable.
  for (Case& c : cases()) {
    SCOPED_TRACE(c.name);
    RepairTree tree = tree_of(std::move(c.failure));
    EXPECT_EQ(render_repair_node(tree.root), c.expected);
    // Every node of the tree has exactly one origin, and nothing else does.
    std::vector<NodeId> ids = collect_node_ids(tree.root);
    // Ids are collected in tree order, so they are sorted to compare with the keys of origins,
    // which must iterate in ascending order. An id used twice, or an origin left behind by a
    // dropped node, makes the lists differ.
    std::sort(ids.begin(), ids.end());
    std::vector<NodeId> with_origin;
    for (const auto& [id, origins] : tree.origins) {
      with_origin.push_back(id);
      EXPECT_EQ(origins.size(), 1u);
    }
    EXPECT_EQ(with_origin, ids);
  }
}

TEST(RepairSynthesis, RecordsWhereEachNodeCameFrom) {
  const rdf::Term lit = rdf::Term::literal("L");
  RepairTree tree = tree_of(
      all_of({atom_fail(kInteger, iri("f"), std::nullopt),
              not_fail(iri("f"), atom_held(kInteger, iri("v"), edge(iri("f"), "p", iri("v"))))}),
      7);
  // The blocked first conjunct replaced the whole conjunction: its own id is gone.
  ASSERT_TRUE(tree.is_blocked());
  EXPECT_FALSE(tree.origins.contains(0));
  const RepairOrigin& root = tree.origins.at(tree.root_id()).front();
  // An empty path means the root of the evidence, here the failed conjunction.
  EXPECT_EQ(root.path, std::vector<std::uint64_t>{});
  EXPECT_EQ(root.statement_id, std::optional<std::uint64_t>(7));
  // A failed atom has kind 9 and a held atom kind 1 in the checks below; the failed conjunction
  // has 13.
  EXPECT_EQ(root.evidence_kind, 9 + 4);

  // Neither part is blocked here, so the All survives with one child per conjunct.
  RepairTree second = tree_of(
      all_of({atom_fail(kInteger, lit, edge(iri("f"), "p", lit)),
              not_fail(iri("f"), not_held(iri("f"), atom_fail(kInteger, lit, edge(iri("f"), "q", lit))))}),
      evidence::kNoStatement);
  // get yields null for a root of another kind, so the assertion has to come before the first use
  // of `all`.
  const auto* all = second.root.get<RepairNode::All>();
  ASSERT_NE(all, nullptr);
  const RepairOrigin& first = second.origins.at(all->children[0].id).front();
  EXPECT_EQ(first.path, std::vector<std::uint64_t>{0});
  EXPECT_EQ(first.statement_id, std::nullopt);
  EXPECT_EQ(first.side, EvidenceSide::Failure);
  const RepairOrigin& innermost = second.origins.at(all->children[1].id).front();
  // Child positions from the root: 1 is the second conjunct, the first 0 enters the satisfaction
  // in the failed negation, the second 0 the failure in the held one.
  EXPECT_EQ(innermost.path, (std::vector<std::uint64_t>{1, 0, 0}));
  EXPECT_EQ(innermost.evidence_kind, 9);
  EXPECT_EQ(innermost.node, std::optional<rdf::Term>(lit));

  RepairTree falsified =
      tree_of(not_fail(iri("f"), atom_held(kInteger, iri("v"), edge(iri("f"), "p", iri("v")))));
  // One negation adds one step to the path and switches the side to Satisfaction.
  const RepairOrigin& held = falsified.origins.at(falsified.root_id()).front();
  EXPECT_EQ(held.path, std::vector<std::uint64_t>{0});
  EXPECT_EQ(held.side, EvidenceSide::Satisfaction);
  EXPECT_EQ(held.evidence_kind, 1);
}

// A chain of double negations nested far deeper than the limit.
Failure nested_negations(std::size_t levels) {
  Failure f = atom_fail(kInteger, rdf::Term::literal("L"), edge(iri("f"), "p", rdf::Term::literal("L")));
  // Each round wraps the evidence twice, in a held and then a failed negation, so 100 levels nest
  // 200 negations around the same atom.
  for (std::size_t i = 0; i < levels; ++i) f = not_fail(iri("f"), not_held(iri("f"), std::move(f)));
  return f;
}

TEST(RepairSynthesis, StopsAtTheDepthLimitWithATextNamingIt) {
  SynthesisLimits small;
  small.max_depth = 40;
  RepairTree tree = tree_of(nested_negations(100), 0, small);
  EXPECT_EQ(render_repair_node(tree.root),
            "Blocked#0(unsupported: repair nesting deeper than the limit of 40 levels)");
  // The default limit holds on an ordinary stack, also past it.
  RepairTree deep = tree_of(nested_negations(3000));
  EXPECT_TRUE(deep.is_blocked());
  // 300 rounds stay within the default limit. Double negations add no tree nodes, so the root is
  // the Edits of the innermost atom.
  RepairTree within = tree_of(nested_negations(300));
  EXPECT_TRUE(within.root.is<RepairNode::Edits>());
}

}  // namespace
}  // namespace vezuzo::repair
