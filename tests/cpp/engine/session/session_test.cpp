// Opening sessions (refusals and their order, graph modes, rules), the
// evaluated graph and inferred triples, follow-up sessions from a delta.

#include <gtest/gtest.h>

#include <algorithm>

#include "engine/dataset/dataset_views.h"
#include "session_fixtures.h"

namespace vezuzo::session {
namespace {

using testing::iri;
using testing::open_session;
using testing::prepare;
using testing::turtle;

// The mode loops run over all three values, so an expectation that holds for one mode alone has to
// branch on the mode.
constexpr GraphMode kModes[] = {GraphMode::Data, GraphMode::Union, GraphMode::UnionAll};

// A rule that reads a triple only the shapes graph holds.
constexpr std::string_view kRuleShapes =
    "ex:R a sh:NodeShape ; sh:targetNode ex:a ;\n"
    "  sh:rule [ a sh:TripleRule ; sh:subject sh:this ; sh:predicate ex:q ;\n"
    "            sh:object [ sh:path ex:shapeProp ] ] .\n"
    "ex:a ex:shapeProp ex:v .\n";

// Tags every subject of ex:p, blank nodes included.
constexpr std::string_view kTagShapes =
    "ex:T a sh:NodeShape ; sh:targetSubjectsOf ex:p ;\n"
    "  sh:rule [ a sh:TripleRule ; sh:subject sh:this ; sh:predicate ex:tag ; sh:object ex:t ] .\n"
    "_:b0 ex:note ex:shapesOnly .\n";

// With just a mode given, the session runs no rules and is not strict, so tests that want
// inference or refusals must ask for them.
SessionOptions with(GraphMode mode, bool infer = false, bool strict = false) {
  SessionOptions o;
  o.graph_mode = mode;
  o.run_infer = infer;
  o.strict = strict;
  return o;
}

TEST(SessionOpen, RefusalsInTheirOrder) {
  auto empty = prepare("");
  for (GraphMode mode : kModes) {
    // Strict is off here, so this refusal does not depend on it, and the mode makes no difference
    // either.
    Opened opened = EvaluationSession::open(empty, SessionInput::separate(rdf::Graph()), with(mode));
    ASSERT_FALSE(opened.ok());
    EXPECT_EQ(opened.error->text(), "separate input requires a nonempty shapes graph");
    // Besides its text the error carries a refusal record, which sets it apart from errors that
    // have none.
    ASSERT_NE(opened.error->refusal(), nullptr);
  }
  // The same preparation opens with embedded input, so the nonempty rule belongs to separate input
  // and not to the preparation itself.
  EXPECT_TRUE(EvaluationSession::open(empty, SessionInput::embedded(), {}).ok());

  // Unsupported features refuse a strict session before anything runs,
  // also with no rules asked for and an empty data graph.
  auto unsupported = prepare("ex:S a sh:NodeShape ; sh:target ex:T .\n");
  // Rules are asked for in one round and not in the other, yet the text is the same: the feature
  // check does not wait for inference.
  for (bool infer : {false, true}) {
    Opened opened = EvaluationSession::open(unsupported, SessionInput::separate(rdf::Graph()),
                                            with(GraphMode::Data, infer, true));
    ASSERT_FALSE(opened.ok());
    EXPECT_TRUE(opened.error->text().starts_with("unsupported shapes features: ["))
        << opened.error->text();
  }
  // Preparation and data are unchanged and only the options differ, which shows that strict is
  // what refused above.
  EXPECT_TRUE(EvaluationSession::open(unsupported, SessionInput::separate(rdf::Graph()), {}).ok());

  // Rule problems are diagnostics; strict turns them into a refusal.
  auto fresh = prepare(
      "ex:R a sh:NodeShape ; sh:targetNode ex:a ;\n"
      "  sh:rule [ a sh:SPARQLRule ; sh:construct \"\"\"PREFIX ex: <http://example.org/>\n"
      "    CONSTRUCT { $this ex:r [] } WHERE { }\"\"\" ] .\n");
  // The rule makes a new blank node through [] in its template. The lenient session still opens
  // and keeps the problem as a diagnostic, whose first text is compared with the strict refusal
  // below.
  auto lenient = open_session(fresh, "ex:a ex:p ex:o .\n", with(GraphMode::Union, true));
  ASSERT_TRUE(lenient);
  ASSERT_FALSE(lenient->inference_diagnostics().empty());
  // The data differs from the lenient run, but the rule targets ex:a by name and its WHERE is
  // empty, so the same first diagnostic is expected.
  Opened strict = EvaluationSession::open(fresh, SessionInput::separate(turtle("ex:a ex:p 1 .").graph),
                                          with(GraphMode::Union, true, true));
  ASSERT_FALSE(strict.ok());
  EXPECT_EQ(strict.error->text(),
            "strict inference failed: " + lenient->inference_diagnostics().front());
}

TEST(SessionOpen, RulesAskedWithoutRulesRunNothing) {
  auto prep = prepare("ex:S a sh:NodeShape ; sh:targetNode ex:a .\n");
  // Inference is asked for, but the shapes hold no sh:rule. inferred() therefore stays false: it
  // follows the rules that ran, not the option.
  auto s = open_session(prep, "ex:a ex:p ex:o .\n", with(GraphMode::Union, true));
  EXPECT_FALSE(s->inferred());
  EXPECT_TRUE(s->inferred_triples().empty());
  EXPECT_EQ(s->held_dataset(), nullptr);  // nothing frozen yet
  EXPECT_EQ(s->evaluated_graph(), s->asserted_graph());
}

TEST(SessionOpen, RulesSeeTheShapesGraphInEveryMode) {
  auto prep = prepare(kRuleShapes);
  // The object comes from following ex:shapeProp from ex:a, and that triple is in the shapes graph
  // alone. Deriving ex:v thus proves that the rule could read the shapes.
  const rdf::Triple derived{iri("a"), iri("q"), iri("v")};
  const rdf::Triple shapes_only{iri("a"), iri("shapeProp"), iri("v")};
  for (GraphMode mode : kModes) {
    auto s = open_session(prep, "ex:a ex:p ex:o .\n", with(mode, true));
    ASSERT_TRUE(s->inferred());
    ASSERT_EQ(s->inferred_triples(), std::vector<rdf::Triple>{derived});
    auto graph = s->evaluated_graph();
    EXPECT_TRUE(graph->contains(derived));
    EXPECT_FALSE(graph->contains(shapes_only));  // scans never show the shapes graph
    // The two are the asserted ex:a ex:p ex:o and the derived ex:a ex:q ex:v.
    EXPECT_EQ(graph->size(), 2u);
    const dataset::FrozenDataset* held = s->held_dataset();
    ASSERT_NE(held, nullptr);
    // Mode data narrows the dataset again after the rules: one more revision.
    EXPECT_EQ(held->union_with_source(), mode != GraphMode::Data);
    // A lookup in the dataset may find the shapes triple although the evaluated graph above does
    // not list it; mode data closes that view as well.
    EXPECT_EQ(held->contains(iri("a"), iri("shapeProp"), iri("v")), mode != GraphMode::Data);
    if (mode == GraphMode::Data) {
      EXPECT_EQ(held->statistics().triple_count, 2u);
    }
    // The number is read now because prepared_validator() below moves the dataset out of the
    // session, after which held must not be used.
    std::uint64_t before = held->revision();
    // A union session over the same preparation and data takes the same steps without the
    // narrowing, so its revision is the baseline for the plus one.
    auto other = open_session(prep, "ex:a ex:p ex:o .\n", with(GraphMode::Union, true));
    if (mode == GraphMode::Data) {
      EXPECT_EQ(before, other->held_dataset()->revision() + 1);
    }
    // Preparing the data moves the dataset over; the graph stays the same.
    s->prepared_validator();
    EXPECT_EQ(s->held_dataset(), nullptr);
    EXPECT_EQ(s->evaluated_graph(), graph);
  }
}

TEST(SessionOpen, GraphModesDecideWhatFocusScansAndLookupsSee) {
  auto prep = prepare(
      "ex:S a sh:NodeShape ; sh:targetSubjectsOf ex:p .\n"
      "ex:inShapes ex:p ex:x .\n");
  // Lookups and focus scans are separate switches: union opens the shapes graph to lookups but
  // still takes its focus nodes from the data.
  struct Case {
    GraphMode mode;
    bool lookups_see_shapes;
    bool focus_from_shapes;
  };
  for (Case c : {Case{GraphMode::Data, false, false}, Case{GraphMode::Union, true, false},
                 Case{GraphMode::UnionAll, true, true}}) {
    auto s = open_session(prep, "ex:d ex:p ex:o .\n", with(c.mode));
    PreparedEvidenceValidator& data = s->prepared_validator();
    EXPECT_EQ(data.quad_scan_targets(), c.focus_from_shapes);
    EXPECT_EQ(data.dataset().contains(iri("inShapes"), iri("p"), iri("x")), c.lookups_see_shapes);
    // The flag decides whether subject scans also cover the shapes graph. With ex:p, mode union
    // finds ex:d, while union-all finds ex:d and ex:inShapes.
    dataset::DatasetTargetAccess targets(data.dataset(), data.quad_scan_targets());
    auto subjects = targets.subjects_with(iri("p"));
    // The bool compares as 0 or 1, so where the node is expected it must also appear exactly once.
    EXPECT_EQ(std::count(subjects.begin(), subjects.end(), iri("inShapes")), c.focus_from_shapes);
    EXPECT_EQ(std::count(subjects.begin(), subjects.end(), iri("d")), 1);
    // No rules ran, so in all three modes the evaluated graph is the very object that was
    // asserted, even where lookups see more.
    EXPECT_EQ(s->evaluated_graph(), s->asserted_graph());
  }
  // Embedded: the shapes graph is the data; every mode scans it.
  for (GraphMode mode : kModes) {
    Opened opened = EvaluationSession::open(prep, SessionInput::embedded(), with(mode));
    ASSERT_TRUE(opened.ok());
    PreparedEvidenceValidator& data = opened.session->prepared_validator();
    EXPECT_TRUE(data.quad_scan_targets());
    // With one graph playing both parts there are no two label spaces to keep apart, so no blank
    // node needs another name.
    EXPECT_FALSE(has_entries(opened.session->identity()));
    dataset::DatasetTargetAccess targets(data.dataset(), data.quad_scan_targets());
    EXPECT_EQ(targets.subjects_with(iri("p")), std::vector<rdf::Term>{iri("inShapes")});
  }
}

TEST(SessionDelta, NewSessionsWithTheirOwnTokens) {
  auto prep = prepare("ex:S a sh:NodeShape ; sh:targetNode ex:a .\n");
  auto s = open_session(prep, "ex:a ex:p ex:o .\n");
  const rdf::Triple kept{iri("a"), iri("p"), iri("o")};
  const rdf::Triple added{iri("a"), iri("p"), iri("n")};

  // An empty delta still yields a new session with its own token and its own graph object; the
  // graphs differ as pointers while their triples are equal.
  Opened same = s->with_delta({});
  ASSERT_TRUE(same.ok());
  EXPECT_NE(same.session->session_token(), s->session_token());
  EXPECT_NE(same.session->asserted_graph(), s->asserted_graph());
  EXPECT_EQ(same.session->asserted_graph()->triples(), s->asserted_graph()->triples());

  RepairDelta delta;
  delta.add = {kept, added};
  // One triple is both added and removed, and it survives: an add wins over a removal of the same
  // triple. Removing a triple that is not there is no error.
  delta.remove = {kept, {iri("absent"), iri("p"), iri("o")}};
  Opened next = s->with_delta(delta);
  ASSERT_TRUE(next.ok());
  EXPECT_TRUE(next.session->asserted_graph()->contains(kept));
  EXPECT_TRUE(next.session->asserted_graph()->contains(added));
  EXPECT_FALSE(s->asserted_graph()->contains(added));  // the old session is untouched
}

TEST(SessionDelta, RevalidationCasesAndOneLabelSpace) {
  auto prep = prepare(kTagShapes);
  const rdf::Term b0 = rdf::Term::blank("b0");
  // The shapes use the label b0 too, for another node. Holding both graphs in one dataset needs a
  // rename, which is why identity() has entries here.
  auto s = open_session(prep, "_:b0 ex:p ex:o .\n", with(GraphMode::Data, true));
  ASSERT_TRUE(s->inferred());
  ASSERT_TRUE(has_entries(s->identity()));
  // Out of the session the data node is b0 again.
  EXPECT_EQ(s->inferred_triples(), (std::vector<rdf::Triple>{{b0, iri("tag"), iri("t")}}));
  EXPECT_TRUE(s->evaluated_graph()->contains({b0, iri("p"), iri("o")}));

  RepairDelta delta;
  delta.remove = {{b0, iri("p"), iri("o")}};
  delta.add = {{b0, iri("r"), iri("o")}};

  // Rules off after they ran: the derived triples become data, in the
  // caller's labels, so the delta's b0 is the node it was shown as.
  Opened off = s->revalidation_session(delta, false);
  ASSERT_TRUE(off.ok());
  EXPECT_FALSE(off.session->inferred());
  EXPECT_FALSE(off.session->options().run_infer);
  const rdf::Graph& g = *off.session->asserted_graph();
  // The asserted ex:p triple and the derived ex:tag triple make two; the delta takes ex:p away and
  // adds ex:r, which leaves two.
  EXPECT_EQ(g.size(), 2u);
  EXPECT_TRUE(g.contains({b0, iri("tag"), iri("t")}));
  EXPECT_TRUE(g.contains({b0, iri("r"), iri("o")}));
  EXPECT_EQ(off.session->options().graph_mode, GraphMode::Data);
  EXPECT_TRUE(off.session->separate_data());

  // Same policy: the asserted graph with the delta, rules again.
  Opened again = s->revalidation_session(delta, true);
  ASSERT_TRUE(again.ok());
  // True even though nothing is derived below: the flag says that rules ran, not that they
  // produced triples.
  EXPECT_TRUE(again.session->inferred());
  EXPECT_EQ(again.session->inferred_triples(),
            (std::vector<rdf::Triple>{}));  // nothing has ex:p any more
  // This starts from the one asserted triple, swaps ex:p for ex:r and carries no ex:tag over.
  // Keeping the derived triple would leave a conclusion whose premise is gone.
  EXPECT_EQ(again.session->asserted_graph()->size(), 1u);

  // Rules on where they were off.
  auto plain = open_session(prep, "_:b0 ex:p ex:o .\n", with(GraphMode::Data));
  // The delta is empty, so ex:p is still in the data and the rule has a subject to tag.
  Opened on = plain->revalidation_session({}, true);
  ASSERT_TRUE(on.ok());
  EXPECT_TRUE(on.session->inferred());
  EXPECT_EQ(on.session->inferred_triples(), (std::vector<rdf::Triple>{{b0, iri("tag"), iri("t")}}));
  EXPECT_NE(on.session->session_token(), plain->session_token());
}

TEST(SessionDelta, InferredTriplesUnchangedWithoutCollisions) {
  auto prep = prepare(kTagShapes);
  // The data's label x does not occur in the shapes, whose own label is b0, so nothing collides
  // and no rename is recorded.
  auto s = open_session(prep, "_:x ex:p ex:o . ex:y ex:p ex:o .\n", with(GraphMode::Union, true));
  EXPECT_FALSE(has_entries(s->identity()));
  auto triples = s->inferred_triples_owned();
  std::sort(triples.begin(), triples.end());
  std::vector<rdf::Triple> want{{rdf::Term::blank("x"), iri("tag"), iri("t")},
                                {iri("y"), iri("tag"), iri("t")}};
  // Both sides are sorted by the same ordering, so the check relies neither on the order in which
  // the rule visits its subjects nor on how blank nodes compare with IRIs.
  std::sort(want.begin(), want.end());
  EXPECT_EQ(triples, want);
}

}  // namespace
}  // namespace vezuzo::session
