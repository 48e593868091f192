// From a failing pair to a checked fix: witnesses over the session's graph,
// a repair tree, a plan, a delta, and the gate's verdict.

#include <gtest/gtest.h>

#include <optional>

#include "engine/repair/gate_fixtures.h"

namespace vezuzo::repair {
namespace {

using namespace testing;

// Must expand as the ex: prefix does in the Turtle fixtures, or comparisons with parsed terms
// fail.
rdf::Term ex(std::string_view local) { return rdf::Term::iri("http://example.org/" + std::string(local)); }

struct Case {
  std::string name;
  std::string shapes;
  std::string data;
  // Left empty, the rendering is not compared and only the gate's verdict counts.
  std::string tree;  // the repair tree's rendering
  // Goes to every Any node the driver meets. The "or" case passes 1 and so takes its second
  // alternative, the one on ex:q.
  std::uint64_t branch = 0;
};

// Ends in a semicolon because each case continues the same subject. ex:a is the only target, which
// is why each case can expect exactly one witness.
const std::string kTarget = "ex:S a sh:NodeShape ; sh:targetNode ex:a ;\n";

// The data must also hold what a repair needs, as the driver binds holes from the graph alone: in
// the datatype case ex:b has the integer 5 only so that the hole left by "x" has a candidate. In
// maxCount, two values against a limit of 1 ask for one deletion, hence the bounds 1..1. In the
// recursive case ex:a has its own ex:v and fails through ex:b, which has none.
std::vector<Case> cases() {
  return {
      {"minCount", kTarget + "  sh:property [ sh:path ex:p ; sh:minCount 1 ] .", "ex:a ex:q 1 .",
       "Repeat#1<1..>(Edits#0[+ <http://example.org/a> <http://example.org/p> ?0]{?0 any})"},
      {"maxCount", kTarget + "  sh:property [ sh:path ex:p ; sh:maxCount 1 ] .",
       "ex:a ex:p 1 , 2 .",
       "Repeat#1<1..1>(Edits#0[- <http://example.org/a> <http://example.org/p> ?0]"
       "{?0 one of \"1\"^^<http://www.w3.org/2001/XMLSchema#integer> "
       "\"2\"^^<http://www.w3.org/2001/XMLSchema#integer>})"},
      {"datatype", kTarget + "  sh:property [ sh:path ex:p ; sh:datatype xsd:integer ] .",
       "ex:a ex:p \"x\" . ex:b ex:q 5 .",
       "Edits#0[- <http://example.org/a> <http://example.org/p> \"x\", "
       "+ <http://example.org/a> <http://example.org/p> ?0]{?0 value type}"},
      {"class", kTarget + "  sh:property [ sh:path ex:p ; sh:class ex:C ] .",
       "ex:a ex:p ex:b . ex:c a ex:C .", ""},
      {"not of a count", kTarget + "  sh:not [ sh:path ex:p ; sh:minCount 1 ] .",
       "ex:a ex:p 1 , 2 .", ""},
      {"or", kTarget + "  sh:or ( [ sh:path ex:p ; sh:minCount 1 ] [ sh:path ex:q ; sh:minCount 1 ] ) .",
       "ex:a ex:r 1 .", "", 1},
      {"closed", kTarget + "  sh:closed true ; sh:property [ sh:path ex:p ] .",
       "ex:a ex:p 1 ; ex:q 2 .",
       "Edits#0[- <http://example.org/a> <http://example.org/q> "
       "\"2\"^^<http://www.w3.org/2001/XMLSchema#integer>]"},
      {"recursive node",
       kTarget + "  sh:property [ sh:path ex:v ; sh:minCount 1 ] ;\n"
                 "  sh:property [ sh:path ex:next ; sh:node ex:S ] .",
       "ex:a ex:v 1 ; ex:next ex:b . ex:b ex:next ex:a .", ""},
  };
}

// Each step feeds the next: the session yields a witness, the witness a tree, the tree a complete
// plan, and the plan's delta goes back to the same session for the verdict.
TEST(RepairGate, EachRepairFixesItsViolationAndIntroducesNothing) {
  for (const Case& c : cases()) {
    SCOPED_TRACE(c.name);
    auto prep = prepare(c.shapes);
    auto s = open_session(prep, c.data);
    ASSERT_TRUE(s);
    auto found = repair::session_failures(*s);
    ASSERT_TRUE(found.ok()) << found.error().message;
    ASSERT_EQ(found->witnesses.size(), 1u);
    const evidence::FocusFailure& w = found->witnesses.front();
    EXPECT_EQ(w.focus, ex("a"));
    RepairTree tree = repair_tree_for_failure(w, found->schema->arena);
    if (!c.tree.empty()) {
      EXPECT_EQ(render_repair_node(tree.root), c.tree);
    }
    // Candidates come from the graph the session evaluated, the same one the witness describes.
    auto driven = drive(tree, *s->evaluated_graph(), c.branch);
    ASSERT_TRUE(driven.ok()) << driven.error().message;
    // A plan with open holes can still produce deletions without their additions, so the delta is
    // worth gating only once nothing is open.
    ASSERT_TRUE(driven->result.is_complete()) << render_repair_node(tree.root);

    repair::Gated gated = repair::gate_delta(*s, delta_of(driven->result));
    ASSERT_TRUE(gated.ok()) << gated.error->text();
    EXPECT_TRUE(gated.revalidated);
    // The single violation has to move from failing to fixed; empty introduced and remaining lists
    // rule out a repair that merely trades it for another.
    ASSERT_EQ(gated.outcome.fixed.size(), 1u) << render_repair_node(tree.root);
    EXPECT_EQ(gated.outcome.fixed.front().focus_node, ex("a"));
    EXPECT_TRUE(gated.outcome.introduced.empty());
    EXPECT_TRUE(gated.outcome.remaining.empty());
    EXPECT_TRUE(gated.outcome.is_progress());
  }
}

// Whether a delta is a no-op depends on its net effect on the graph, not on whether its lists are
// empty. Even then the gate must report the violation that was there before.
TEST(RepairGate, ADeltaThatChangesNothingBuildsNoSecondSession) {
  auto prep = prepare(kTarget + "  sh:property [ sh:path ex:p ; sh:minCount 1 ] .");
  auto s = open_session(prep, "ex:a ex:q 1 . ex:a ex:r 2 .");
  // The object is parsed from Turtle so that it equals the 1 in the data as a term, datatype
  // included.
  const rdf::Triple present{ex("a"), ex("q"), turtle("ex:x ex:y 1 .").graph.triples()[0].object};
  // Adding this triple would satisfy the minimum on ex:p, but it appears only in a removal list,
  // where it has no effect.
  const rdf::Triple absent{ex("a"), ex("p"), ex("z")};
  struct Case {
    std::string name;
    // The additions come first, then the removals.
    session::RepairDelta delta;
    bool noop;
  };
  const Case deltas[] = {
      {"empty", {}, true},
      {"adds what is there, deletes what is not", {{present}, {absent}}, true},
      {"deletes and adds back the same triple", {{present}, {present}}, true},
      {"deletes a triple no shape looks at", {{}, {present}}, false},
  };
  for (const Case& c : deltas) {
    SCOPED_TRACE(c.name);
    repair::Gated gated = repair::gate_delta(*s, c.delta);
    ASSERT_TRUE(gated.ok());
    EXPECT_EQ(gated.revalidated, !c.noop);
    EXPECT_TRUE(gated.outcome.fixed.empty());
    EXPECT_TRUE(gated.outcome.introduced.empty());
    // ex:a still lacks ex:p in every case, including the one that does revalidate.
    ASSERT_EQ(gated.outcome.remaining.size(), 1u);
    EXPECT_FALSE(gated.outcome.is_progress());
  }
}

TEST(RepairGate, SortsFixedIntroducedAndRemaining) {
  auto prep = prepare(
      "ex:S a sh:NodeShape ; sh:targetSubjectsOf ex:t ;\n"
      "  sh:property [ sh:path ex:p ; sh:minCount 1 ] ; sh:property [ sh:path ex:q ; sh:maxCount 0 ] .");
  auto s = open_session(prep, "ex:a ex:t 1 . ex:b ex:t 1 ; ex:q 1 . ex:c ex:t 1 ; ex:p 1 .");
  // a gains p (fixed), b gains a second q (stays), c loses p (introduced).
  const rdf::Term one = turtle("ex:x ex:y 1 .").graph.triples()[0].object;
  // Before the delta, ex:a lacks ex:p, and ex:b both lacks ex:p and has a forbidden ex:q, while
  // ex:c conforms. Afterwards ex:a conforms, ex:b has two ex:q values and ex:c has lost its only
  // ex:p.
  session::RepairDelta delta{{{ex("a"), ex("p"), one}, {ex("b"), ex("q"), ex("z")}},
                             {{ex("c"), ex("p"), one}}};
  repair::Gated gated = repair::gate_delta(*s, delta);
  ASSERT_TRUE(gated.ok());
  // Compares focus nodes alone, since the reasons attached to ex:b differ between the two runs.
  auto foci = [](const std::vector<shape_eval::Violation>& list) {
    std::vector<rdf::Term> out;
    for (const auto& v : list) out.push_back(v.focus_node);
    return out;
  };
  EXPECT_EQ(foci(gated.outcome.fixed), std::vector<rdf::Term>{ex("a")});
  EXPECT_EQ(foci(gated.outcome.introduced), std::vector<rdf::Term>{ex("c")});
  // b fails the same statement before and after, with other reasons.
  EXPECT_EQ(foci(gated.outcome.remaining), std::vector<rdf::Term>{ex("b")});
  // One introduced violation is enough to make the outcome unsound, although ex:a was fixed.
  EXPECT_FALSE(gated.outcome.is_sound());
}

TEST(RepairGate, AStrictRuleFailureAfterTheDeltaIsTheGatesError) {
  auto prep = prepare(
      "ex:R a sh:NodeShape ; sh:targetSubjectsOf ex:trigger ;\n"
      "  sh:rule [ a sh:SPARQLRule ; sh:construct \"\"\"PREFIX ex: <http://example.org/>\n"
      "    CONSTRUCT { $this ex:r [] } WHERE { }\"\"\" ] .\n");
  session::SessionOptions strict;
  strict.run_infer = true;
  strict.strict = true;
  // Nothing in this data has ex:trigger, so the rule has no focus node and the strict session
  // opens. The delta adds the first trigger, so the failure can arise only in the run made for the
  // gate.
  auto s = open_session(prep, "ex:a ex:p 1 .", strict);
  ASSERT_TRUE(s);
  const rdf::Term one = turtle("ex:x ex:y 1 .").graph.triples()[0].object;
  repair::Gated gated = repair::gate_delta(*s, {{{ex("a"), ex("trigger"), one}}, {}});
  ASSERT_FALSE(gated.ok());
  EXPECT_TRUE(gated.error->text().starts_with("strict inference failed: ")) << gated.error->text();
  ASSERT_NE(gated.error->refusal(), nullptr);
}

// A data node whose label the shapes graph also uses is frozen under a new
// random label in each session; what a rule mints from it must not follow
// that label, or the gate sees one violation fixed and another introduced.
TEST(RepairGate, NodesARuleMintsFromARelabelledDataNodeMatch) {
  // The function returns a new blank node, which the rule attaches to each subject of ex:p through
  // ex:card. That minted node becomes a target of ex:Card and lacks ex:n, so it is the one
  // violation expected.
  auto prep = prepare(
      "ex:mk a sh:SPARQLFunction ; sh:parameter [ sh:path ex:x ; sh:order 0 ] ;\n"
      "  sh:select \"SELECT ?result WHERE { BIND(BNODE() AS ?result) }\" .\n"
      "ex:Carded a sh:NodeShape ; sh:targetSubjectsOf ex:p ;\n"
      "  sh:rule [ a sh:TripleRule ; sh:subject sh:this ; sh:predicate ex:card ; "
      "sh:object [ ex:mk ( sh:this ) ] ] .\n"
      "ex:Card a sh:NodeShape ; sh:targetObjectsOf ex:card ; sh:property [ sh:path ex:n ; sh:minCount 1 ] .\n");
  // Any blank subject of the shapes graph will do; the loop keeps the last it finds.
  std::optional<rdf::Term> taken;
  for (const rdf::Triple& t : prep->shapes_graph->graph)
    if (t.subject.is_blank()) taken = t.subject;
  ASSERT_TRUE(taken);
  const rdf::Term one = turtle("ex:x ex:y 1 .").graph.triples()[0].object;
  rdf::Graph data;
  // Inserted as a term rather than parsed from text, so that the data uses the very label of the
  // shapes graph.
  data.insert(*taken, ex("p"), one);
  session::SessionOptions infer;
  infer.run_infer = true;
  auto s = open_on(prep, std::move(data), infer);
  ASSERT_TRUE(s);
  // Proves the relabelling took place; without it the test could pass and show nothing about
  // labels.
  ASSERT_FALSE(s->identity().fresh_to_own.empty());
  // The added triple touches no target, but it does change the graph and so forces a second
  // session with its own labels.
  repair::Gated gated = repair::gate_delta(*s, {{{ex("x"), ex("y"), one}}, {}});
  ASSERT_TRUE(gated.ok()) << gated.error->text();
  EXPECT_TRUE(gated.outcome.fixed.empty());
  EXPECT_TRUE(gated.outcome.introduced.empty());
  ASSERT_EQ(gated.outcome.remaining.size(), 1u);
  EXPECT_TRUE(gated.outcome.remaining[0].focus_node.is_blank());
}

}  // namespace
}  // namespace vezuzo::repair
