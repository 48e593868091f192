// Explanations and evidence runs: a selected pair explained once per
// authored statement it stands for, refused by every other session; runs
// judged by the severities in force at their failing parts, listed per
// authored statement, foci sorted by the texts shown, blank nodes shown as
// the caller knows them.

#include <gtest/gtest.h>

#include "session_fixtures.h"

namespace vezuzo::session {
namespace {

using testing::iri;
using testing::kMerged;
using testing::open_session;
using testing::prepare;

// Sorting is on so that tests may index the foci, and the default minimum of Info leaves no
// built-in severity below the threshold.
EvidenceRunOptions run_options(std::vector<std::string> names = {},
                               algebra::Severity minimum = algebra::Severity::info()) {
  EvidenceRunOptions o;
  o.entry_shape_names = std::move(names);
  o.minimum_severity = std::move(minimum);
  o.sort_results = true;
  return o;
}

TEST(SessionExplain, MergedPairExplainedOncePerAuthoredStatement) {
  auto prep = prepare(kMerged);
  auto s = open_session(prep, "ex:a ex:p 1 .\n");
  FailureSelection selection = s->find_failures({});
  ASSERT_EQ(selection.pairs.size(), 1u);  // ex:a fails A/B, passes C
  const SelectedPair& pair = selection.pairs[0];
  // One failing pair of the merged statement stands for authored statements 0 and 1, which is why
  // two records are expected below.
  ASSERT_EQ(pair.source_statements, (std::vector<std::uint64_t>{0, 1}));

  auto explained = s->explain(pair);
  // The answer has two layers: the outer result carries errors, and the inner optional is empty
  // when the session refuses the pair. Both need checking before the records are read.
  ASSERT_TRUE(explained.ok()) << explained.error().message;
  ASSERT_TRUE(explained.value().has_value());
  const auto& records = *explained.value();
  ASSERT_EQ(records.size(), 2u);
  for (std::size_t i = 0; i < 2; ++i) {
    // Records come in the order of the pair's source_statements, here 0 and 1, so the index is
    // also the authored id.
    EXPECT_EQ(records[i].source_statement_id, i);
    EXPECT_EQ(records[i].normalized_statement_id, pair.normalized_statement);
    // The source constraint is the shape as authored for this statement, while the normalised
    // statement id is the same in both records.
    EXPECT_EQ(records[i].source_constraint_id, prep->source_schema->statements[i].shape);
    ASSERT_EQ(records[i].selected_foci.size(), 1u);
    EXPECT_EQ(records[i].selected_foci[0].focus, iri("a"));
    EXPECT_EQ(records[i].selected_foci[0].evidence.status(), evidence::EvaluationStatus::Fail);
  }
  // The two records differ in their authored ids only; evidence and constraint belong to the
  // shared normalised statement.
  EXPECT_EQ(records[0].selected_foci[0].evidence, records[1].selected_foci[0].evidence);
  EXPECT_EQ(records[0].constraint, records[1].constraint);

  // The canonical form: the same records without a progress view.
  auto canonical = s->explain_canonical(pair);
  ASSERT_TRUE(canonical.ok() && canonical.value().has_value());
  auto want = records;
  // Clearing progress in a copy and comparing whole records shows that nothing else differs
  // between the two forms.
  for (auto& r : want) r.selected_foci[0].progress.reset();
  EXPECT_EQ(*canonical.value(), want);

  // Names matching only B: the pair lists B, the explanation one record.
  FailureSelection only_b = s->find_failures({"http://example.org/B"});
  ASSERT_EQ(only_b.pairs.size(), 1u);
  // The name filter is carried by the pair itself: explain() receives no names, and yields one
  // record because only statement 1 is listed.
  EXPECT_EQ(only_b.pairs[0].source_statements, std::vector<std::uint64_t>{1});
  auto one = s->explain(only_b.pairs[0]);
  ASSERT_TRUE(one.ok() && one.value().has_value());
  ASSERT_EQ(one.value()->size(), 1u);
  EXPECT_EQ(one.value()->front().source_statement_id, 1u);

  // A pair naming a statement out of range explains to nothing.
  SelectedPair far = pair;
  // The copy keeps its session token, so the pair is accepted. The result is a present but empty
  // list, which is distinct from the empty optional of a refusal.
  far.normalized_statement = 99;
  auto none = s->explain(far);
  ASSERT_TRUE(none.ok() && none.value().has_value());
  EXPECT_TRUE(none.value()->empty());
}

TEST(SessionExplain, PairsOfOtherSessionsAreRefused) {
  auto prep = prepare(kMerged);
  auto s = open_session(prep, "ex:a ex:p 1 .\n");
  FailureSelection selection = s->find_failures({});
  ASSERT_EQ(selection.pairs.size(), 1u);
  const SelectedPair pair = selection.pairs[0];

  auto same_data = open_session(prep, "ex:a ex:p 1 .\n");
  // Even an empty delta yields a session with a token of its own.
  Opened derived = s->with_delta({});
  ASSERT_TRUE(derived.ok());
  SelectedPair unstamped = pair;
  unstamped.session_token.reset();
  SelectedPair forged = pair;
  // A fresh allocation with its own address: tokens are matched by identity, so holding an equal
  // value is not enough.
  forged.session_token = std::make_shared<const int>(0);

  struct Case {
    const char* name;
    EvaluationSession* session;
    const SelectedPair* pair;
  };
  // The first two cases bring a genuine pair to the wrong session, the last two bring a pair
  // without the right token to the session that made the original.
  const Case cases[] = {
      {"another session on the same data", same_data.get(), &pair},
      {"a session derived by a delta", derived.session.get(), &pair},
      {"an unstamped pair", s.get(), &unstamped},
      {"a token equal in content only", s.get(), &forged},
  };
  for (const Case& c : cases) {
    auto out = c.session->explain(*c.pair);
    // A refusal is not an error: the result is ok and the optional inside it is empty, for both
    // forms of explanation.
    ASSERT_TRUE(out.ok()) << c.name;
    EXPECT_FALSE(out.value().has_value()) << c.name;
    auto canonical = c.session->explain_canonical(*c.pair);
    ASSERT_TRUE(canonical.ok()) << c.name;
    EXPECT_FALSE(canonical.value().has_value()) << c.name;
  }
  EXPECT_EQ(selected_pair_error(), "selected pair belongs to another session");
  // The session that stamped it still explains it.
  auto own = s->explain(pair);
  ASSERT_TRUE(own.ok());
  EXPECT_TRUE(own.value().has_value());
}

TEST(SessionEvidenceRun, ConformanceFollowsTheSeverityInForce) {
  // The three shapes make the same demand and differ in target and severity. ex:a and ex:b lack
  // ex:q and fail, while ex:c has it and passes.
  auto prep = prepare(
      "ex:W a sh:NodeShape ; sh:targetNode ex:a ;\n"
      "  sh:property [ sh:path ex:q ; sh:minCount 1 ; sh:severity sh:Warning ] .\n"
      "ex:X a sh:NodeShape ; sh:targetNode ex:b ;\n"
      "  sh:property [ sh:path ex:q ; sh:minCount 1 ; sh:severity ex:custom ] .\n"
      "ex:P a sh:NodeShape ; sh:targetNode ex:c ;\n"
      "  sh:property [ sh:path ex:q ; sh:minCount 1 ] .\n");
  auto s = open_session(prep, "ex:a ex:p 1 . ex:b ex:p 1 . ex:c ex:q 1 .\n");
  const std::string W = "http://example.org/W", X = "http://example.org/X", P = "http://example.org/P";
  struct Case {
    std::vector<std::string> names;
    algebra::Severity minimum;
    bool conforms;
  };
  // A run conforms when no failing part reaches the minimum. The Warning of W fails the run at
  // Warning and Info but not at Violation, and with no names at Violation it is X alone that
  // breaks conformance.
  const Case cases[] = {
      {{W}, algebra::Severity::violation(), true},  // a warning does not reach Violation
      {{W}, algebra::Severity::warning(), false},
      {{W}, algebra::Severity::info(), false},
      {{X}, algebra::Severity::violation(), false},  // a custom severity counts as Violation
      {{P}, algebra::Severity::info(), true},        // nothing fails
      {{}, algebra::Severity::violation(), false},
  };
  for (const Case& c : cases) {
    auto run = s->run_evidence(run_options(c.names, c.minimum));
    ASSERT_TRUE(run.ok()) << run.error().message;
    EXPECT_EQ(run.value().conforms, c.conforms) << (c.names.empty() ? "" : c.names[0]);
    // Every selected statement and focus is reported whatever its severity.
    const std::size_t statements = c.names.empty() ? 3 : 1;
    // Each shape has one target node, so no names give three statements and one name gives one,
    // each with a single focus. The passing ex:c is listed too.
    ASSERT_EQ(run.value().statements.size(), statements);
    for (const auto& st : run.value().statements) EXPECT_EQ(st.selected_foci.size(), 1u);
  }
}

TEST(SessionEvidenceRun, RecordsPerAuthoredStatementAndCatalog) {
  // ex:D becomes authored statement 3, after the three of kMerged, and its target is a node that
  // the data never mentions.
  auto prep = prepare(std::string(kMerged) +
                      "ex:D a sh:NodeShape ; sh:targetNode ex:nowhere ; sh:class ex:K .\n");
  auto s = open_session(prep, "ex:a ex:p 1 . ex:b ex:p 1 ; ex:q 1 .\n");
  auto run = s->run_evidence(run_options());
  ASSERT_TRUE(run.ok()) << run.error().message;
  const auto& statements = run.value().statements;
  // Records are counted by authored statement, so A and B have one each although they share a
  // normalised statement.
  ASSERT_EQ(statements.size(), 4u);
  for (std::size_t i = 0; i < 4; ++i) EXPECT_EQ(statements[i].source_statement_id, i);
  // A and B share their evidence; sh:targetNode selects ex:nowhere although
  // the data does not hold it.
  ASSERT_EQ(statements[0].selected_foci.size(), 2u);
  EXPECT_EQ(statements[0].selected_foci, statements[1].selected_foci);
  EXPECT_EQ(statements[0].selected_foci[0].focus, iri("a"));  // sorted by text
  EXPECT_EQ(statements[0].selected_foci[0].evidence.status(), evidence::EvaluationStatus::Fail);
  // The second focus is ex:b, which has the ex:q value that ex:a lacks.
  EXPECT_EQ(statements[0].selected_foci[1].evidence.status(), evidence::EvaluationStatus::Pass);
  EXPECT_EQ(statements[3].selected_foci.size(), 1u);
  // The run carries the validator's whole catalog, whatever was selected.
  EXPECT_EQ(run.value().constraints, s->prepared_validator().constraint_catalog());

  // Names selecting only B; names selecting nothing.
  auto only_b = s->run_evidence(run_options({"<http://example.org/B>"}));
  // The name was given in angle brackets and still matches, as the bare IRI does.
  ASSERT_TRUE(only_b.ok());
  ASSERT_EQ(only_b.value().statements.size(), 1u);
  EXPECT_EQ(only_b.value().statements[0].source_statement_id, 1u);
  // A name that matches no shape is refused, not taken as selecting nothing.
  auto nothing = s->run_evidence(run_options({"http://example.org/none"}));
  // This is stricter than find_failures(), which takes the same unknown name as an empty selection
  // that conforms.
  ASSERT_FALSE(nothing.ok());
  EXPECT_EQ(nothing.error().message,
            "entry_shape_names \"http://example.org/none\" match no shape in the shapes graph");

  // A statement that selects no focus is listed with no foci.
  auto empty_target = prepare("ex:S a sh:NodeShape ; sh:targetClass ex:K ; sh:class ex:L .\n");
  auto e = open_session(empty_target, "ex:a ex:p 1 .\n");
  auto listed = e->run_evidence(run_options());
  ASSERT_TRUE(listed.ok());
  ASSERT_EQ(listed.value().statements.size(), 1u);
  EXPECT_TRUE(listed.value().statements[0].selected_foci.empty());
  // With no focus there is nothing that could fail, so the run conforms.
  EXPECT_TRUE(listed.value().conforms);

  // No statements at all: conforming, no records, the full catalog.
  auto bare = prepare("ex:S a sh:NodeShape ; sh:class ex:L .\n");
  auto b = open_session(bare, "ex:a ex:p 1 .\n");
  auto none = b->run_evidence(run_options());
  ASSERT_TRUE(none.ok());
  // A shape without a target makes no statement, but it is still in the arena, which is what the
  // catalog lists.
  EXPECT_TRUE(none.value().conforms);
  EXPECT_TRUE(none.value().statements.empty());
  EXPECT_FALSE(none.value().constraints.source.empty());
}

TEST(SessionEvidenceRun, FociSortedByTheirTexts) {
  auto prep = prepare("ex:S a sh:NodeShape ; sh:targetObjectsOf ex:p ; sh:nodeKind sh:IRI .\n");
  // The objects are written out of order on purpose, so a run that kept the order of the data
  // would fail the comparison.
  auto s = open_session(prep, "ex:s ex:p <urn:x:b> , _:z , <urn:x:a> , \"abc\" .\n");
  auto run = s->run_evidence(run_options());
  ASSERT_TRUE(run.ok());
  ASSERT_EQ(run.value().statements.size(), 1u);
  std::vector<rdf::Term> foci;
  for (const auto& f : run.value().statements[0].selected_foci) foci.push_back(f.focus);
  // The order is that of the written forms by their first character: the quote of "abc" comes
  // before the < of an IRI, and that before the _ of a blank node. The two IRIs are then ordered
  // by their last letter.
  EXPECT_EQ(foci, (std::vector<rdf::Term>{rdf::Term::literal("abc"), rdf::Term::iri("urn:x:a"),
                                          rdf::Term::iri("urn:x:b"), rdf::Term::blank("z")}));
}

TEST(SessionEvidenceRun, SharedLabelShownAsTheCallerKnowsIt) {
  // The shapes graph and the data both use the label _:b0 for different nodes, so the session has
  // to keep the two apart under distinct labels.
  auto prep = prepare(
      "ex:S a sh:NodeShape ; sh:targetSubjectsOf ex:p ; sh:property _:b0 .\n"
      "_:b0 sh:path ex:q ; sh:minCount 1 .\n");
  const rdf::Term b0 = rdf::Term::blank("b0");
  auto s = open_session(prep, "_:b0 ex:p ex:o . _:a1 ex:p ex:o .\n");
  // Guards the premise: without a relabelled node, the checks below would say nothing about
  // translating labels back.
  ASSERT_TRUE(has_entries(s->identity()));
  auto run = s->run_evidence(run_options());
  ASSERT_TRUE(run.ok()) << run.error().message;
  ASSERT_EQ(run.value().statements.size(), 1u);
  std::vector<rdf::Term> foci;
  for (const auto& f : run.value().statements[0].selected_foci) foci.push_back(f.focus);
  // Shown labels, in their text order.
  EXPECT_EQ(foci, (std::vector<rdf::Term>{rdf::Term::blank("a1"), b0}));

  FailureSelection selection = s->find_failures({});
  // Neither blank node has an ex:q value, so both fail and give a pair.
  ASSERT_EQ(selection.pairs.size(), 2u);
  for (const SelectedPair& pair : selection.pairs) {
    auto explained = s->explain(pair);
    ASSERT_TRUE(explained.ok() && explained.value().has_value());
    ASSERT_EQ(explained.value()->size(), 1u);
    // The explanation has to name the focus by the caller's label, the same one the pair shows,
    // and not by the label used inside the session.
    EXPECT_EQ(explained.value()->front().selected_foci[0].focus, pair.shown_focus());
  }
}

TEST(SessionEvidenceRun, SingleConstraintEvidenceAndTreeLimits) {
  auto prep = prepare(kMerged);
  auto s = open_session(prep, "ex:a ex:p 1 .\n");
  PreparedEvidenceValidator& v = s->prepared_validator();
  // Shape ids are arena indexes from 0, so the arena's size is the first id out of range. Asking
  // for it gives an empty optional, not an error.
  const auto size = static_cast<algebra::ShapeId>(v.normalized().arena.size());
  auto past = evidence_for_constraint(v, iri("a"), size);
  ASSERT_TRUE(past.ok());
  EXPECT_FALSE(past.value().has_value());
  // ex:a fails A/B and passes C, so the Fail expected below relies on normalised statement 0 being
  // the merged one.
  const algebra::ShapeId shape = v.normalized().statements[0].shape;
  auto found = evidence_for_constraint(v, iri("a"), shape);
  ASSERT_TRUE(found.ok() && found.value().has_value());
  EXPECT_EQ(found.value()->status(), evidence::EvaluationStatus::Fail);

  // A tree past its node budget is an error naming the limit, on every road.
  evidence::EvidenceLimits tiny;
  // With a budget of zero nodes even the smallest tree is too large.
  tiny.max_tree_nodes = 0;
  EvidenceRunOptions options = run_options();
  options.limits = tiny;
  auto run = s->run_evidence(options);
  ASSERT_FALSE(run.ok());
  EXPECT_NE(run.error().message.find("0"), std::string::npos) << run.error().message;
  FailureSelection selection = s->find_failures({});
  // Selecting failures takes no limits, so the pair is still found; the budget applies when its
  // evidence is built.
  ASSERT_FALSE(selection.pairs.empty());
  EXPECT_FALSE(s->explain(selection.pairs[0], tiny).ok());
  // The same call succeeded above with default limits, so the budget is the only possible cause of
  // the error.
  EXPECT_FALSE(evidence_for_constraint(v, iri("a"), shape, tiny).ok());
}

}  // namespace
}  // namespace vezuzo::session
