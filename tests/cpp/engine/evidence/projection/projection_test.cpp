// Projections of hand-built evidence trees of the shapes the witness
// executor makes: a deficit with sibling qualifiers and a nested deficit, an
// excess, a universal that holds, a closed shape, relational pairs, a
// coinductive leaf and an opaque leaf. One table: every projection of each.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "algebra/json/json_text.h"
#include "engine/evidence/json/evidence_json.h"
#include "engine/evidence/samples.h"
#include "engine/evidence/projection/projection.h"

namespace vezuzo::evidence {
namespace {

using namespace evidence::testing;
namespace failure = evidence::failure;
namespace satisfaction = evidence::satisfaction;
using evidence::QualifiedMatch;
using evidence::RejectedCandidate;
using evidence::RelKind;
using evidence::SupportedSatisfaction;
using evidence::TermSupport;

// The object is given as an IRI name; literal objects go through edge_triple and edge directly.
rdf::Triple triple(std::string_view s, std::string_view p, std::string_view o) {
  return edge_triple(s, p, iri(o));
}
PathSupport support(std::string_view s, std::string_view p, std::string_view o) {
  return edge(s, p, iri(o));
}
// Wraps two edges in one chain support, the form a value reached over a two-step path carries.
PathSupport chain2(rdf::Triple a, rdf::Triple b) {
  return PathSupport::chain({PathSupport::make_edge(a), PathSupport::make_edge(b)});
}

Satisfaction sat_atom(std::string_view node, PathSupport produced_by) {
  // The atom's constant shape is its own node, so the record describes a test that holds. Nothing
  // is evaluated here: the trees are put together by hand, and the ids only need to be
  // recognisable in the expected lists.
  return Satisfaction(satisfaction::Atom{30, iri(node), {iri(node)}, const_shape(iri(node)),
                                         pred("p"), std::move(produced_by)});
}
Failure fail_atom(std::string_view node, std::optional<PathSupport> produced_by) {
  // The constant is c and no caller passes c as the node, so the record describes a mismatch.
  // Without a support the atom adds no path support and no triple, which some tests rely on.
  return Failure(failure::Atom{31, iri(node), {iri(node)}, const_shape(iri("c")), pred("p"),
                               std::move(produced_by)});
}

// At f: one of three values along p qualifies (m); r fails, and r itself
// has no q value at all.
Evidence count_low_tree() {
  // The nested deficit: at r, 0 values along q where 1 is needed. It is expected back as the
  // obligation (r, q, 0, 1, 1, 8, 9), with the shortfall 1 after the two counts and the ids 8 and
  // 9 last.
  failure::CountLow inner{8, iri("r"), pred("q"), 9, 0, 1, {}, {}, {}};
  std::vector<Failure> r_failed;
  // Carries the same edge as the rejected candidate that will hold it, so the expected supports
  // show that a repeated support is listed once.
  r_failed.push_back(fail_atom("r", support("f", "p", "r")));
  r_failed.push_back(Failure(std::move(inner)));
  // Has 1 of 3 at f, a shortfall of 2, with ids 5 and 6. The trailing 7 and 4 appear in none of
  // the expected projections.
  failure::CountLow low{5, iri("f"), pred("p"), 6, 1, 3, {}, {}, {7, 4}};
  low.qualifying_matches.push_back(
      QualifiedMatch{iri("m"), support("f", "p", "m"), sat_atom("m", support("f", "p", "m"))});
  low.rejected_candidates.push_back(RejectedCandidate{
      iri("r"), support("f", "p", "r"), Failure(failure::All{10, iri("r"), std::move(r_failed)})});
  // Children are moved into their parents, so a tree is built from the leaves up and this
  // outermost record is wrapped last.
  return Evidence::fail(Failure(std::move(low)));
}

// Five values along p qualify, at most two may.
Evidence count_high_tree() {
  // The limit is 2 and five values match. The order a to e matters, because the projections are
  // compared as ordered lists.
  failure::CountHigh high{11, iri("f"), pred("p"), 12, {}, 2, {}, {}};
  for (const char* v : {"a", "b", "c", "d", "e"}) high.matched.emplace_back(iri(v), support("f", "p", v));
  // Skips as many matches as the limit allows, leaving c, d and e. Their supports are copies of
  // those in matched, yet the expected supports hold five entries and not eight.
  high.excess_values.assign(high.matched.begin() + 2, high.matched.end());
  return Evidence::fail(Failure(std::move(high)));
}

// Every value along p/q satisfies 14; both are reached through x.
Evidence for_all_tree() {
  algebra::Path path = algebra::Path::seq({pred("p"), pred("q")});
  // The sub-shape id 14 stands beside the path p/q, and the values are filled in below.
  satisfaction::ForAllHeld all{13, iri("f"), path, 14, {}};
  for (const char* v : {"v1", "v2"}) {
    // Both chains begin with the edge f p x. They are two different supports, but together they
    // give three triples, not four. The value's atom repeats the same chain, which adds nothing
    // further.
    PathSupport s = chain2(triple("f", "p", "x"), triple("x", "q", v));
    all.values.push_back(SupportedSatisfaction{iri(v), s, sat_atom(v, s)});
  }
  return Evidence::pass(Satisfaction(std::move(all)));
}

// Disallowed triples in the order the data lists them; o2 occurs twice.
Evidence closed_tree() {
  // The pairs hold predicate and object. The expected offenders are o2, o1: first occurrence
  // decides the order, as sorting would put o1 first, and the second o2 is dropped. A closed node
  // is expected to give no supports or triples.
  return Evidence::fail(Failure(failure::Closed{
      15, iri("f"), {{iri("z"), iri("o2")}, {iri("a"), iri("o1")}, {iri("z"), iri("o2")}}}));
}

Failure relational(RelKind kind, std::vector<TermSupport> lhs, std::vector<TermSupport> rhs,
                   std::vector<std::pair<rdf::Term, rdf::Term>> offending) {
  return Failure(failure::Relational{16, iri("f"), kind, std::move(lhs), std::move(rhs),
                                     std::move(offending)});
}

// sh:equals pairs (a, a), (c, c) beside sh:uniqueLang pairs over three
// literals, two of them tagged "en" in different case.
Evidence relational_tree() {
  // The offending pairs below are all three unordered pairs of x, y and z. Flattened in order they
  // read x, y, x, z, y, z, and with repeats dropped x, y, z, as the expected offenders have it.
  rdf::Term x = rdf::Term::lang_literal("x", "en");
  rdf::Term y = rdf::Term::lang_literal("y", "EN");
  rdf::Term z = rdf::Term::lang_literal("z", "en");
  std::vector<Failure> failed;
  // The left side reaches a along p and the right side reaches c along q. A pair whose two members
  // are equal is expected to give one offender, so these two pairs yield a, c.
  failed.push_back(relational(RelKind::Eq, {{iri("a"), support("f", "p", "a")}},
                              {{iri("c"), support("f", "q", "c")}},
                              {{iri("a"), iri("a")}, {iri("c"), iri("c")}}));
  failed.push_back(relational(RelKind::UniqueLang,
                              {{x, edge("f", "l", x)}, {y, edge("f", "l", y)}, {z, edge("f", "l", z)}},
                              {}, {{x, y}, {x, z}, {y, z}}));
  return Evidence::fail(Failure(failure::All{17, iri("f"), std::move(failed)}));
}

// A recursive shape over f -> g -> f: the second visit of (f, 18) is assumed.
Evidence coinductive_tree() {
  // The inner visit is built first because it is moved into the outer one. It names shape 18 both
  // as its own id and as the shape of its values, which is how the recursion shows in the record.
  satisfaction::CountHeld at_g{18, iri("g"), pred("p"), 18, {}, 1, 1, std::nullopt};
  // The leaf carries the id and node of the outermost record, so it stands for that visit and the
  // tree stays finite: the walk has three nodes.
  at_g.matches.push_back(SupportedSatisfaction{
      iri("f"), support("g", "p", "f"), Satisfaction(satisfaction::Coinductive{18, iri("f")})});
  satisfaction::CountHeld at_f{18, iri("f"), pred("p"), 18, {}, 1, 1, std::nullopt};
  // The outer match is g and the inner one f, so matched values come out as g, f, outer before
  // inner.
  at_f.matches.push_back(
      SupportedSatisfaction{iri("g"), support("f", "p", "g"), Satisfaction(std::move(at_g))});
  return Evidence::pass(Satisfaction(std::move(at_f)));
}

Evidence opaque_tree() {
  // Neither the literal nor the diagnostic is expected in any projected list; only the walk
  // reports this node.
  return Evidence::fail(Failure(
      failure::Opaque{19, iri("f"), {rdf::Term::literal("bad value")}, sample_diagnostic()}));
}

// Written out as numbers rather than taken from the headers, so a renumbering of the kinds fails
// here. Among the kinds this file names, satisfactions run from 0 to 8 and failures from 9 to 17,
// so a walk shows polarity as well.
constexpr std::uint8_t kSatAtom = 1, kCountHeld = 4, kForAllHeld = 5, kCoinductive = 8;
constexpr std::uint8_t kFailAtom = 9, kRelational = 10, kClosed = 11, kAll = 13, kCountLow = 15,
                       kCountHigh = 16, kOpaque = 17;

// One tree and the result expected from each projection. The cases fill the fields by position,
// and matched and offending have the same type, so swapping those two still compiles.
struct Case {
  const char* name;
  Evidence evidence;
  std::vector<std::uint8_t> walk;
  std::vector<PathSupport> supports;
  std::vector<rdf::Triple> triples;
  std::vector<rdf::Term> matched;
  std::vector<rdf::Term> offending;
  std::vector<MissingObligation> missing;
  std::vector<PathGroup> groups;
};

// The refs point into the evidence, which must therefore outlive them; here they are gone before
// the function returns.
std::vector<std::uint8_t> walk_kinds(const Evidence& e) {
  std::vector<std::uint8_t> kinds;
  for (const EvidenceNodeRef& ref : evidence_preorder(e)) {
    // Exactly one of the two pointers is set, and the next check ties Fail to the failure pointer.
    // The conditional below depends on this when it dereferences one of them.
    EXPECT_NE(ref.failure == nullptr, ref.satisfaction == nullptr);
    EXPECT_EQ(ref.polarity == EvaluationStatus::Fail, ref.failure != nullptr);
    kinds.push_back(ref.failure ? evidence::evidence_kind(*ref.failure)
                                : evidence::evidence_kind(*ref.satisfaction));
  }
  return kinds;
}

// Keeps order and repeats, as the projections are compared element by element.
std::vector<rdf::Term> iris(std::initializer_list<const char*> names) {
  std::vector<rdf::Term> out;
  for (const char* n : names) out.push_back(iri(n));
  return out;
}

std::vector<Case> golden_cases() {
  std::vector<Case> cases;
  // In the walk the qualifying match comes before the rejected candidate's subtree. Path q gets no
  // group, since nothing matched along it, and r counts as an offender rather than a matched
  // value.
  cases.push_back({"count low with sibling qualifiers and a nested deficit",
                   count_low_tree(),
                   {kCountLow, kSatAtom, kAll, kFailAtom, kCountLow},
                   {support("f", "p", "m"), support("f", "p", "r")},
                   {triple("f", "p", "m"), triple("f", "p", "r")},
                   iris({"m"}),
                   iris({"r"}),
                   {{iri("f"), pred("p"), 1, 3, 2, 5, 6}, {iri("r"), pred("q"), 0, 1, 1, 8, 9}},
                   {{pred("p"), iris({"m"})}}});
  cases.push_back({"count high with excess values",
                   count_high_tree(),
                   {kCountHigh},
                   {support("f", "p", "a"), support("f", "p", "b"), support("f", "p", "c"),
                    support("f", "p", "d"), support("f", "p", "e")},
                   {triple("f", "p", "a"), triple("f", "p", "b"), triple("f", "p", "c"),
                    triple("f", "p", "d"), triple("f", "p", "e")},
                   iris({"a", "b", "c", "d", "e"}),
                   iris({"c", "d", "e"}),
                   {},
                   {{pred("p"), iris({"a", "b", "c", "d", "e"})}}});
  // The group is keyed by the whole path p/q, not by its steps, and x, which is only passed
  // through, is not a matched value.
  cases.push_back({"universal that holds, two values through one shared edge",
                   for_all_tree(),
                   {kForAllHeld, kSatAtom, kSatAtom},
                   {chain2(triple("f", "p", "x"), triple("x", "q", "v1")),
                    chain2(triple("f", "p", "x"), triple("x", "q", "v2"))},
                   {triple("f", "p", "x"), triple("x", "q", "v1"), triple("x", "q", "v2")},
                   iris({"v1", "v2"}),
                   {},
                   {},
                   {{algebra::Path::seq({pred("p"), pred("q")}), iris({"v1", "v2"})}}});
  cases.push_back({"closed offenders in data order", closed_tree(), {kClosed}, {}, {}, {},
                   iris({"o2", "o1"}), {}, {}});
  // Values on the two sides of a relation give supports and triples but no matched values or
  // groups; those lists are expected to be empty here. Supports follow the children in order, and
  // within the first child left before right.
  cases.push_back({"equals and unique-language pairs",
                   relational_tree(),
                   {kAll, kRelational, kRelational},
                   {support("f", "p", "a"), support("f", "q", "c"),
                    edge("f", "l", rdf::Term::lang_literal("x", "en")),
                    edge("f", "l", rdf::Term::lang_literal("y", "EN")),
                    edge("f", "l", rdf::Term::lang_literal("z", "en"))},
                   {triple("f", "p", "a"), triple("f", "q", "c"),
                    edge_triple("f", "l", rdf::Term::lang_literal("x", "en")),
                    edge_triple("f", "l", rdf::Term::lang_literal("y", "EN")),
                    edge_triple("f", "l", rdf::Term::lang_literal("z", "en"))},
                   {},
                   {iri("a"), iri("c"), rdf::Term::lang_literal("x", "en"),
                    rdf::Term::lang_literal("y", "EN"), rdf::Term::lang_literal("z", "en")},
                   {},
                   {}});
  cases.push_back({"coinductive leaf on a cycle",
                   coinductive_tree(),
                   {kCountHeld, kCountHeld, kCoinductive},
                   {support("f", "p", "g"), support("g", "p", "f")},
                   {triple("f", "p", "g"), triple("g", "p", "f")},
                   iris({"g", "f"}),
                   {},
                   {},
                   {{pred("p"), iris({"g", "f"})}}});
  cases.push_back({"opaque leaf", opaque_tree(), {kOpaque}, {}, {}, {}, {}, {}, {}});
  return cases;
}

TEST(EvidenceProjections, GoldenTrees) {
  for (const Case& c : golden_cases()) {
    // Adds the case name to each failure reported in this pass, since the lines below are shared
    // by all cases.
    SCOPED_TRACE(c.name);
    EXPECT_EQ(walk_kinds(c.evidence), c.walk);
    EXPECT_EQ(evidence_path_supports(c.evidence), c.supports);
    EXPECT_EQ(evidence_supporting_triples(c.evidence), c.triples);
    EXPECT_EQ(evidence_matched_values(c.evidence), c.matched);
    EXPECT_EQ(evidence_offending_values(c.evidence), c.offending);
    EXPECT_EQ(evidence_missing_obligations(c.evidence), c.missing);
    EXPECT_EQ(evidence_values_for_path(c.evidence), c.groups);

    // The text is the evidence writer's, and reads back to the same tree.
    std::string text = evidence_to_json(c.evidence);
    std::string direct;
    evidence::json::serialize_json(c.evidence, direct);
    EXPECT_EQ(text, direct);
    auto parsed = algebra::json::parse_json_text(text);
    // ASSERT, because the result is dereferenced next. It ends the whole test, so later cases are
    // not run after such a failure.
    ASSERT_TRUE(parsed.ok()) << parsed.error().message;
    auto back = evidence::json::deserialize<Evidence>(std::move(*parsed));
    ASSERT_TRUE(back.ok()) << back.error().message;
    EXPECT_TRUE(*back == c.evidence);
  }
}

TEST(EvidenceProjections, WalkIsPreOrderAcrossPolarities) {
  // All[CountLow(m, r), Not(s)]: a subtree ends before its next sibling, and
  // a failure under a satisfaction under a failure is visited and counted.
  failure::CountLow low{1, iri("f"), pred("p"), 2, 1, 2, {}, {}, {}};
  std::vector<Satisfaction> m_children;
  m_children.push_back(Satisfaction(satisfaction::Irrefutable{3}));
  low.qualifying_matches.push_back(QualifiedMatch{
      iri("m"), support("f", "p", "m"),
      Satisfaction(satisfaction::AllHeld{4, iri("m"), std::move(m_children)})});
  low.rejected_candidates.push_back(
      RejectedCandidate{iri("r"), support("f", "p", "r"), fail_atom("r", std::nullopt)});
  // The nested child is held through a unique_ptr, so the record owns it. This puts the failing
  // atom n below a satisfaction, which in turn goes below a failing Not.
  Satisfaction s(satisfaction::NotHeld{5, iri("f"), std::make_unique<Failure>(fail_atom("n", std::nullopt))});
  std::vector<Failure> failed;
  failed.push_back(Failure(std::move(low)));
  failed.push_back(Failure(failure::Not{6, iri("f"), std::make_unique<Satisfaction>(std::move(s))}));
  Evidence e = Evidence::fail(Failure(failure::All{7, iri("f"), std::move(failed)}));

  // Kinds that only this walk needs. AllHeld and its Irrefutable child come before the atom of r,
  // and the whole CountLow subtree before Not.
  constexpr std::uint8_t kIrrefutable = 0, kAllHeld = 2, kNotHeld = 6, kNot = 12;
  EXPECT_EQ(walk_kinds(e), (std::vector<std::uint8_t>{kAll, kCountLow, kAllHeld, kIrrefutable,
                                                      kFailAtom, kNot, kNotHeld, kFailAtom}));
  // Gives r from the rejected candidate and then n, although n sits under a satisfaction. The
  // qualifying m is absent.
  EXPECT_EQ(evidence_offending_values(e), iris({"r", "n"}));
  // The atoms carry no producing support, so only the count's edges appear.
  EXPECT_EQ(evidence_supporting_triples(e),
            (std::vector<rdf::Triple>{triple("f", "p", "m"), triple("f", "p", "r")}));

  // append_preorder appends to what the caller already holds.
  Evidence high = count_high_tree();
  std::vector<EvidenceNodeRef> out = evidence_preorder(high);
  append_preorder(std::get<Failure>(e.verdict), out);
  // One node from the count-high tree plus eight from this one. The check on index 1 compares
  // addresses, so the refs must point at the caller's tree and not at a copy.
  EXPECT_EQ(out.size(), 9u);
  EXPECT_EQ(out[1].failure, &std::get<Failure>(e.verdict));
}

TEST(EvidenceProjections, SingleAtoms) {
  // A failing atom without support at the root; a holding atom at the root
  // whose only support is the empty one.
  Evidence fail = Evidence::fail(fail_atom("f", std::nullopt));
  EXPECT_EQ(walk_kinds(fail), (std::vector<std::uint8_t>{kFailAtom}));
  EXPECT_TRUE(evidence_path_supports(fail).empty());
  // An atom at the root reports its own node as the offender, with no support needed.
  EXPECT_EQ(evidence_offending_values(fail), iris({"f"}));

  Evidence pass = Evidence::pass(sat_atom("f", PathSupport::empty()));
  // The empty support is still listed as a support, but it contains no edge, so no triple follows
  // from it.
  EXPECT_EQ(evidence_path_supports(pass), std::vector<PathSupport>{PathSupport::empty()});
  EXPECT_TRUE(evidence_supporting_triples(pass).empty());
  EXPECT_TRUE(evidence_offending_values(pass).empty());
  EXPECT_TRUE(evidence_missing_obligations(pass).empty());
}

TEST(EvidenceProjections, DeficitOfAnInconsistentCountDoesNotWrap) {
  // Trees read back from callers' JSON need not keep have < min.
  Evidence e = Evidence::fail(Failure(failure::CountLow{1, iri("f"), pred("p"), 2, 3, 2, {}, {}, {}}));
  // Here 3 are present where 2 are required, and 2 - 3 would wrap in unsigned arithmetic. The node
  // is still reported, with the counts as they stand and a shortfall of 0.
  EXPECT_EQ(evidence_missing_obligations(e),
            (std::vector<MissingObligation>{{iri("f"), pred("p"), 3, 2, 0, 1, 2}}));
}

TEST(EvidenceProjections, SupportsDistinguishNestingAndGroupsJoinEqualPaths) {
  // A chain of one edge is not that edge; the same edge under both is one
  // triple. Two count nodes over equal paths at different nodes share a group.
  PathSupport bare = support("f", "p", "a");
  // Holds the same edge as bare, one level deeper, so the two must compare unequal as supports and
  // still give the same triple.
  PathSupport wrapped = PathSupport::chain({support("f", "p", "a")});
  // The number after the empty match list equals the matches added below: 2 here, 1 for other and
  // 2 for outer.
  satisfaction::CountHeld inner{2, iri("a"), pred("p"), 3, {}, 2, std::nullopt, std::nullopt};
  inner.matches.push_back(SupportedSatisfaction{iri("b"), wrapped, sat_atom("b", wrapped)});
  inner.matches.push_back(SupportedSatisfaction{iri("c"), support("a", "p", "c"),
                                                Satisfaction(satisfaction::Irrefutable{3})});
  satisfaction::CountHeld other{4, iri("f"), pred("q"), 3, {}, 1, std::nullopt, std::nullopt};
  other.matches.push_back(SupportedSatisfaction{iri("b"), support("f", "q", "b"),
                                                Satisfaction(satisfaction::Irrefutable{3})});
  satisfaction::CountHeld outer{1, iri("f"), pred("p"), 3, {}, 2, std::nullopt, std::nullopt};
  outer.matches.push_back(SupportedSatisfaction{iri("a"), bare, Satisfaction(std::move(inner))});
  outer.matches.push_back(SupportedSatisfaction{iri("b"), support("f", "p", "b"),
                                                Satisfaction(std::move(other))});
  Evidence e = Evidence::pass(Satisfaction(std::move(outer)));

  // A node's own supports come before those of its subtrees: f p b, from outer's second match,
  // precedes wrapped, from inside its first. The atom for b repeats wrapped without a second
  // entry.
  EXPECT_EQ(evidence_path_supports(e),
            (std::vector<PathSupport>{bare, support("f", "p", "b"), wrapped,
                                      support("a", "p", "c"), support("f", "q", "b")}));
  EXPECT_EQ(evidence_supporting_triples(e),
            (std::vector<rdf::Triple>{triple("f", "p", "a"), triple("f", "p", "b"),
                                      triple("a", "p", "c"), triple("f", "q", "b")}));
  // The value b matches at all three count nodes and is listed once. Groups drop repeats per path,
  // so below it appears under both p and q.
  EXPECT_EQ(evidence_matched_values(e), iris({"a", "b", "c"}));
  EXPECT_EQ(evidence_values_for_path(e),
            (std::vector<PathGroup>{{pred("p"), iris({"a", "b", "c"})}, {pred("q"), iris({"b"})}}));
}

TEST(EvidenceProjections, DeepTreesDoNotRecurse) {
  // A walk that recursed would need a stack frame per level and could overflow at this depth.
  Evidence e = Evidence::fail(deep_failure(50000));
  EXPECT_GT(evidence_preorder(e).size(), 50000u);
  EXPECT_EQ(evidence_offending_values(e).size(), 1u);  // the bottom atom's node
  EXPECT_EQ(evidence_supporting_triples(e).size(), 1u);

  // Here the tree is shallow and the support is deep, so it is the expansion of a support into
  // triples that must not recurse. However many levels there are, this is one support and one
  // triple.
  failure::CountHigh high{1, iri("f"), pred("p"), 2, {}, 0, {}, {}};
  high.matched.emplace_back(iri("b"), deep_support(50000));
  high.excess_values = high.matched;
  Evidence deep_support_tree = Evidence::fail(Failure(std::move(high)));
  EXPECT_EQ(evidence_path_supports(deep_support_tree).size(), 1u);
  EXPECT_EQ(evidence_supporting_triples(deep_support_tree),
            std::vector<rdf::Triple>{triple("a", "p", "b")});
}

}  // namespace
}  // namespace vezuzo::evidence
