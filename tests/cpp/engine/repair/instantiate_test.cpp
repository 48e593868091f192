/*
 * Checks how a repair tree and a plan fold into a delta. A plan holds branch indexes, repeat
 * counts and hole bindings, keyed by node or hole id; whatever it leaves out comes back as an open
 * choice or open hole. Repeating a child renames its holes, so bindings inside a repeat must use
 * the new ids. Edits that cannot form a triple are reported in the result, while counts out of
 * bounds and exceeded limits make the whole call fail.
 */
#include "engine/repair/instantiate.h"

#include <gtest/gtest.h>

#include "engine/repair/builders.h"

namespace vezuzo::repair {
namespace {

using testing::iri;

TermOrHole t(std::string_view local) { return TermOrHole::term(iri(local)); }
TermOrHole h(HoleId id) { return TermOrHole::hole(id); }

// Gives each listed id an unconstrained hole. The ids are not collected from the edits, so a
// caller has to list those its edits use.
RepairNode edits(NodeId id, std::vector<RepairEdit> e, std::vector<HoleId> holes) {
  RepairNode::Edits node{std::move(e), {}};
  for (HoleId hole : holes) node.holes.push_back(Hole{hole, {hole::AnyNode{}}});
  return RepairNode{id, std::move(node)};
}
RepairNode repeat(NodeId id, std::uint64_t min, std::optional<std::uint64_t> max, RepairNode child) {
  return RepairNode{id, RepairNode::Repeat(min, max, std::move(child))};
}
RepairTree tree(RepairNode root) { return RepairTree{std::move(root), {}}; }

// [Delete (f, p, L), Add (f, p, ?0)]: the replacement of a failing value.
RepairNode replacement(NodeId id = 0, HoleId hole = 0) {
  return edits(id,
               {{EditOp::Delete, t("f"), t("p"), TermOrHole::term(rdf::Term::literal("L"))},
                {EditOp::Add, t("f"), t("p"), h(hole)}},
               {hole});
}
// An addition reached along an inverse step: [Delete (v, p, f), Add (?0, p, f)].
RepairNode inverse_replacement() {
  return edits(0, {{EditOp::Delete, t("v"), t("p"), t("f")}, {EditOp::Add, h(0), t("p"), t("f")}}, {0});
}

// Keeps list order and duplicates, so the expected strings also pin down the order of edits and
// how often each occurs. Nothing separates one triple's final dot from the next triple.
std::string triples(const std::vector<rdf::Triple>& list) {
  std::string out;
  for (const rdf::Triple& tr : list) {
    out += tr.subject.to_ntriples() + " " + tr.predicate.to_ntriples() + " " +
           tr.object.to_ntriples() + " .";
  }
  return out;
}
std::vector<HoleId> hole_ids(const Instantiated& in) {
  std::vector<HoleId> ids;
  for (const Hole& hole : in.open_holes) ids.push_back(hole.id);
  return ids;
}

struct Case {
  std::string name;
  RepairNode root;
  RepairPlan plan;
  std::string add;
  std::string remove;
  // In the order the tree is walked, not sorted by id.
  std::vector<HoleId> open_holes;
  std::vector<NodeId> open_choices;
  bool complete;
};

std::vector<Case> cases() {
  std::vector<Case> out;
  // The choice node has id 9, clear of the children's ids, and that is the id a plan's branch
  // entry must use.
  auto any = [](std::vector<RepairNode> children) {
    return RepairNode{9, RepairNode::Any{std::move(children)}};
  };
  out.push_back({"no branch chosen", any({replacement(0, 0), replacement(1, 1)}), {}, "", "", {}, {9}, false});
  // With two children the valid indexes are 0 and 1. Index 2 counts as no choice at all: the node
  // stays open and no error is raised.
  out.push_back({"branch index past the children", any({replacement(0, 0), replacement(1, 1)}),
                 RepairPlan{{{9, 2}}, {}, {}}, "", "", {}, {9}, false});
  // The deletion is already in the delta while the addition waits for hole 1, so a delta must not
  // be applied just because it has entries.
  out.push_back({"branch chosen, hole open", any({replacement(0, 0), replacement(1, 1)}),
                 RepairPlan{{{9, 1}}, {}, {}}, "", "<urn:f> <urn:p> \"L\" .", {1}, {}, false});
  out.push_back({"replacement with its hole bound", replacement(), RepairPlan{{}, {}, {{0, iri("v")}}},
                 "<urn:f> <urn:p> <urn:v> .", "<urn:f> <urn:p> \"L\" .", {}, {}, true});
  // A minimum of 0 does not stand in for a count; the node stays open until the plan names one.
  out.push_back({"repeat without a count", repeat(1, 0, std::nullopt, replacement()), {}, "", "",
                 {}, {1}, false});
  // An explicit 0 settles the choice, and an empty delta then counts as complete.
  out.push_back({"repeat of none", repeat(1, 0, std::nullopt, replacement()),
                 RepairPlan{{}, {{1, 0}}, {}}, "", "", {}, {}, true});
  {
    // Static holes 0 and 1; the repeat's two instances of hole 0 are 2 and 3.
    RepairNode root{5, RepairNode::All{{repeat(1, 2, 2, replacement(0, 0)),
                                        edits(2, {{EditOp::Add, t("f"), t("q"), h(1)}}, {1})}}};
    // The largest static hole id is 1, so numbering goes on from 2. The repeat comes before its
    // sibling in the tree, which puts 2 and 3 ahead of the static hole 1.
    out.push_back({"repeat instances get fresh hole ids", root, RepairPlan{{}, {{1, 2}}, {}},
                   "", "<urn:f> <urn:p> \"L\" .<urn:f> <urn:p> \"L\" .", {2, 3, 1}, {}, false});
    // Bindings use the instance ids 2 and 3, not the static 0. Both instances bind the same term,
    // and the delta lists the resulting triple twice.
    out.push_back({"instance holes bound", root,
                   RepairPlan{{}, {{1, 2}}, {{2, iri("a")}, {3, iri("a")}, {1, iri("b")}}},
                   "<urn:f> <urn:p> <urn:a> .<urn:f> <urn:p> <urn:a> .<urn:f> <urn:q> <urn:b> .",
                   "<urn:f> <urn:p> \"L\" .<urn:f> <urn:p> \"L\" .", {}, {}, true});
  }
  return out;
}

TEST(RepairInstantiation, FoldsAPlanIntoADelta) {
  for (Case& c : cases()) {
    SCOPED_TRACE(c.name);
    auto in = instantiate_repair_tree(tree(c.root), c.plan);
    ASSERT_TRUE(in.ok()) << in.error().message;
    EXPECT_EQ(triples(in->add), c.add);
    EXPECT_EQ(triples(in->remove), c.remove);
    EXPECT_EQ(hole_ids(*in), c.open_holes);
    EXPECT_EQ(in->open_choices, c.open_choices);
    EXPECT_EQ(in->is_complete(), c.complete);
  }
}

TEST(RepairInstantiation, ABlockedTreeIsNeverComplete) {
  // A blocked node has no holes or choices, so testing only for open items would wrongly take this
  // tree as finished.
  RepairNode blocked{3, RepairNode::Blocked{RepairBlocker{BlockerKind::CannotMutateIdentity, {}}}};
  auto in = instantiate_repair_tree(tree(blocked), {});
  ASSERT_TRUE(in.ok());
  EXPECT_TRUE(in->add.empty() && in->remove.empty());
  EXPECT_EQ(in->blocked, std::vector<NodeId>{3});
  EXPECT_FALSE(in->is_complete());
}

TEST(RepairInstantiation, AnEditThatFormsNoTripleKeepsItsWholeNodeOut) {
  struct Bad {
    std::string name;
    RepairNode root;
    rdf::Term binding;
    std::string reason;
  };
  // The inverse replacement puts its hole in subject position, where a literal is not allowed. The
  // other two cases place the hole as predicate, which rules out literals and blank nodes alike.
  std::vector<Bad> bad = {
      {"literal bound in subject position", inverse_replacement(), rdf::Term::literal("x"),
       "a literal cannot be a subject"},
      {"literal bound as predicate",
       edits(0, {{EditOp::Delete, t("f"), t("p"), t("v")}, {EditOp::Add, t("f"), h(0), t("v")}}, {0}),
       rdf::Term::literal("p"), "a predicate must be an IRI"},
      {"blank node bound as predicate",
       edits(0, {{EditOp::Delete, t("f"), t("p"), t("v")}, {EditOp::Add, t("f"), h(0), t("v")}}, {0}),
       rdf::Term::blank("b"), "a predicate must be an IRI"},
  };
  for (Bad& b : bad) {
    SCOPED_TRACE(b.name);
    auto in = instantiate_repair_tree(tree(b.root), RepairPlan{{}, {}, {{0, b.binding}}});
    ASSERT_TRUE(in.ok());
    // The deletion must not go through without the addition that replaces it.
    EXPECT_TRUE(in->remove.empty());
    EXPECT_TRUE(in->add.empty());
    // Only the edit that failed is recorded; the deletion dropped along with it gets no entry of
    // its own.
    ASSERT_EQ(in->invalid_edits.size(), 1u);
    EXPECT_EQ(in->invalid_edits[0].reason, b.reason);
    EXPECT_FALSE(in->is_complete());
  }
}

TEST(RepairInstantiation, RefusesHostileCounts) {
  struct Hostile {
    std::string name;
    RepairNode root;
    std::uint64_t count;
    InstantiationLimits limits;
    std::string error;
  };
  // Each of these limits is small enough for a count of 3 or 4 to pass it, while cases with empty
  // limits run under the defaults.
  InstantiationLimits few;
  few.max_instances = 10;
  InstantiationLimits small_delta;
  small_delta.max_triples = 5;
  // The repeat's child holds the largest static hole id: one instance needs
  // an id past the 32-bit range.
  RepairNode at_the_top = repeat(1, 1, std::nullopt, replacement(0, 0xffffffffu));
  // In the nested case a count of 4 is within the limit of 10, but 4 outer instances with 4 inner
  // ones each make 16 inner instances, so the total is what must be bounded. In the delta case 3
  // instances give 3 deletions and 3 additions: 6 triples against 5, though neither list alone is
  // over.
  std::vector<Hostile> hostile = {
      {"2^63 instances", repeat(1, 0, std::nullopt, replacement()), std::uint64_t{1} << 63, {},
       "repeat count 9223372036854775808 for node 1 exceeds the limit of 100000"},
      {"below the minimum", repeat(1, 3, std::nullopt, replacement()), 2, {},
       "repeat count 2 for node 1 is outside its bounds 3.."},
      {"above the maximum", repeat(1, 2, 2, replacement()), 5, {},
       "repeat count 5 for node 1 is outside its bounds 2..2"},
      {"hole ids past 32 bits", at_the_top, 1, {},
       "hole ids exhausted: node 1 needs hole ids past 4294967295"},
      {"nested instances past the limit",
       repeat(2, 0, std::nullopt, repeat(1, 0, std::nullopt, RepairNode{0, RepairNode::Noop{}})), 4, few,
       "repair plan makes more than 10 repeated instances"},
      {"delta past the limit", repeat(1, 0, std::nullopt, replacement()), 3, small_delta,
       "repair delta exceeds the limit of 5 triples"},
  };
  for (Hostile& c : hostile) {
    SCOPED_TRACE(c.name);
    RepairPlan plan;
    // Node 2 exists only in the nested case, where both repeats need a count.
    plan.counts = {{1, c.count}, {2, c.count}};
    // Binds the renamed holes as well as the static ones. In the delta case the instances use
    // holes 1 to 3, and without bindings their additions would be missing and the limit of 5 not
    // reached.
    for (HoleId id = 0; id < 16; ++id) plan.bindings[id] = iri("v");
    auto in = instantiate_repair_tree(tree(c.root), plan, c.limits);
    ASSERT_FALSE(in.ok());
    EXPECT_EQ(in.error().message, c.error);
  }
}

TEST(RepairInstantiation, IsAPureFunctionOfTreeAndPlan) {
  RepairNode root = repeat(1, 1, std::nullopt, replacement());
  // The static hole is 0, so the 3 instances get holes 1, 2 and 3. The plan binds the first and
  // last and leaves 2 open.
  RepairPlan plan{{}, {{1, 3}}, {{1, iri("a")}, {3, iri("c")}}};
  auto first = instantiate_repair_tree(tree(root), plan);
  auto second = instantiate_repair_tree(tree(root), plan);
  ASSERT_TRUE(first.ok() && second.ok());
  // Fresh hole ids must depend on the tree and plan alone: a plan is filled in over several calls,
  // and a binding made after one call has to reach the same hole in the next.
  EXPECT_EQ(first->add, second->add);
  EXPECT_EQ(hole_ids(*first), std::vector<HoleId>{2});
  EXPECT_EQ(hole_ids(*second), std::vector<HoleId>{2});
  // Instances with an unbound hole still give their deletions: a partial
  // plan yields what it binds so far.
  EXPECT_EQ(first->add.size(), 2u);
  // All 3 instances delete, but only the 2 with a bound hole add.
  EXPECT_EQ(first->remove.size(), 3u);
}

}  // namespace
}  // namespace vezuzo::repair
