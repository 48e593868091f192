// Conformance passes and failure selection: merged statements counted once,
// pairs naming the authored statements the request selects, stamping with
// the session's token and the focus as shown; the progress view of an
// authored shape's children.

#include <gtest/gtest.h>

#include <algorithm>

#include "session_fixtures.h"

namespace vezuzo::session {
namespace {

using testing::iri;
using testing::kMerged;
using testing::open_session;
using testing::prepare;

TEST(SessionConformance, MergedStatementsCountOnceAndPairsNameTheirAuthors) {
  auto prep = prepare(kMerged);
  // ex:a fails A/B, ex:b fails C, ex:c passes both.
  auto s = open_session(prep, "ex:a ex:p 1 . ex:b ex:p 1 ; ex:q 1 ; ex:r 1 . ex:c ex:p 1 ; ex:q 1 .\n");
  const auto& groups = *prep->statement_groups;
  ASSERT_EQ(groups.size(), 2u);
  const std::uint64_t ab = groups[0].size() == 2 ? 0 : 1;

  struct Case {
    std::vector<std::string> names;
    ConformanceRun run;
    // (normalised statement, authored statements) of each failing pair.
    std::vector<std::pair<std::uint64_t, std::vector<std::uint64_t>>> pairs;
  };
  const Case cases[] = {
      {{}, {6, 4, 2, false}, {{ab, {0, 1}}, {1 - ab, {2}}}},
      {{"http://example.org/B"}, {3, 2, 1, false}, {{ab, {1}}}},
      {{"http://example.org/A", "http://example.org/B"}, {3, 2, 1, false}, {{ab, {0, 1}}}},
      {{"http://example.org/none"}, {0, 0, 0, true}, {}},
  };
  for (const Case& c : cases) {
    const char* label = c.names.empty() ? "(all)" : c.names.back().c_str();
    EXPECT_EQ(s->validate_conformance(c.names), c.run) << label;
    FailureSelection selection = s->find_failures(c.names);
    EXPECT_EQ(selection.run, c.run) << label;
    std::vector<std::pair<std::uint64_t, std::vector<std::uint64_t>>> got;
    for (const SelectedPair& p : selection.pairs) {
      got.emplace_back(p.normalized_statement, p.source_statements);
      EXPECT_EQ(p.focus, p.normalized_statement == ab ? iri("a") : iri("b"));
      EXPECT_FALSE(p.external_focus.has_value());  // nothing relabelled
      EXPECT_EQ(p.session_token, s->session_token());
    }
    std::sort(got.begin(), got.end());
    auto want = c.pairs;
    std::sort(want.begin(), want.end());
    EXPECT_EQ(got, want) << label;
  }
}

TEST(SessionConformance, SeveritiesPlayNoPartInTheCounts) {
  auto prep = prepare(
      "ex:W a sh:NodeShape ; sh:targetNode ex:a ;\n"
      "  sh:property [ sh:path ex:q ; sh:minCount 1 ; sh:severity sh:Info ] .\n");
  auto s = open_session(prep, "ex:a ex:p 1 .\n");
  EXPECT_EQ(s->validate_conformance({}), (ConformanceRun{1, 0, 1, false}));
  ValidationOptions options;  // minimum Violation: the algebra road conforms
  EXPECT_TRUE(s->validate_algebra(options).conforms);
}

TEST(SessionConformance, StampedPairsShowTheCallersLabel) {
  auto prep = prepare(
      "ex:S a sh:NodeShape ; sh:targetSubjectsOf ex:p ; sh:property _:b0 .\n"
      "_:b0 sh:path ex:q ; sh:minCount 1 .\n");
  auto s = open_session(prep, "_:b0 ex:p ex:o .\n");
  const rdf::Term b0 = rdf::Term::blank("b0");
  FailureSelection selection = s->find_failures({});
  ASSERT_EQ(selection.pairs.size(), 1u);
  SelectedPair& pair = selection.pairs[0];
  EXPECT_EQ(pair.focus, s->internal_term(b0));
  ASSERT_TRUE(pair.external_focus.has_value());
  EXPECT_EQ(*pair.external_focus, b0);
  EXPECT_EQ(pair.shown_focus(), b0);
  EXPECT_EQ(pair.session_token, s->session_token());

  // A second session over the same data: its own token, the same shown focus.
  auto other = open_session(prep, "_:b0 ex:p ex:o .\n");
  FailureSelection again = other->find_failures({});
  ASSERT_EQ(again.pairs.size(), 1u);
  EXPECT_NE(again.pairs[0].session_token, pair.session_token);
  EXPECT_EQ(again.pairs[0].shown_focus(), b0);
  EXPECT_EQ(other->violation_key(again.pairs[0].focus), s->violation_key(pair.focus));
}

TEST(SessionConformance, ProgressViewOfAnAuthoredShapesChildren) {
  auto prep = prepare(
      "ex:S a sh:NodeShape ; sh:targetNode ex:a ; sh:severity sh:Warning ;\n"
      "  sh:and ( [ sh:class ex:K ] [ sh:nodeKind sh:IRI ] [ sh:hasValue ex:a ] ) .\n"
      "ex:T a sh:NodeShape ; sh:targetNode ex:a ; sh:nodeKind sh:IRI .\n"
      "ex:E a sh:NodeShape ; sh:targetNode ex:a ; sh:and () .\n");
  auto s = open_session(prep, "ex:a ex:p 1 .\n");
  PreparedEvidenceValidator& v = s->prepared_validator();
  RunContexts run(v);
  // Which authored statement is which.
  std::uint64_t s_and = 0, s_atom = 0, s_empty = 0;
  for (std::uint64_t i = 0; i < v.source().statements.size(); ++i) {
    auto names = v.source().shape_names(v.source().statements[i].shape);
    if (names == std::vector<std::string>{"http://example.org/S"}) s_and = i;
    if (names == std::vector<std::string>{"http://example.org/T"}) s_atom = i;
    if (names == std::vector<std::string>{"http://example.org/E"}) s_empty = i;
  }
  auto progress = progress_view(run, s_and, iri("a"));
  ASSERT_TRUE(progress.has_value());
  // The annotated conjunction's three members, in order: the class test
  // fails, the node kind and the value hold.
  using evidence::EvaluationStatus;
  std::vector<EvaluationStatus> statuses;
  for (const auto& c : progress->evaluated_children) statuses.push_back(c.status);
  EXPECT_EQ(statuses, (std::vector<EvaluationStatus>{EvaluationStatus::Fail, EvaluationStatus::Pass,
                                                     EvaluationStatus::Pass}));
  for (const auto& c : progress->evaluated_children) {
    EXPECT_EQ(c.evidence_summary.status, c.status);
    if (c.normalized_constraint_ref) EXPECT_EQ(c.evidence_summary.constraint_id, *c.normalized_constraint_ref);
    else EXPECT_EQ(c.evidence_summary.constraint_id, c.source_constraint_ref);
  }
  // An atom and an empty conjunction have no children to show.
  EXPECT_FALSE(progress_view(run, s_atom, iri("a")).has_value());
  EXPECT_FALSE(progress_view(run, s_empty, iri("a")).has_value());
  EXPECT_FALSE(progress_view(run, 99, iri("a")).has_value());
}

// A child that normalisation kept no counterpart for is judged on the
// authored schema: a failing one is shown failing, never passing unevaluated.
TEST(SessionConformance, ChildWithoutCounterpartIsEvaluatedAsAuthored) {
  auto prep = prepare(
      "ex:S a sh:NodeShape ; sh:targetNode ex:a ;\n"
      "  sh:and ( [ sh:class ex:K ] [ sh:nodeKind sh:IRI ] ) .\n");
  // The same preparation with an empty shape map.
  auto bare = std::make_shared<shape_eval::CompiledPreparation>();
  bare->diagnostics = prep->diagnostics;
  bare->sparql_functions = prep->sparql_functions;
  bare->rule_plans = prep->rule_plans;
  bare->access = prep->access;
  bare->shapes_graph = prep->shapes_graph;
  bare->source_schema = prep->source_schema;
  bare->normalized_schema = prep->normalized_schema;
  bare->statement_map = prep->statement_map;
  bare->shape_map = std::make_shared<const std::vector<std::optional<algebra::ShapeId>>>();
  bare->statement_groups = prep->statement_groups;
  bare->parse_cache = prep->parse_cache;

  auto s = open_session(bare, "ex:a ex:p 1 .\n");
  PreparedEvidenceValidator& v = s->prepared_validator();
  RunContexts run(v);
  auto progress = progress_view(run, 0, iri("a"));
  ASSERT_TRUE(progress.has_value());
  using evidence::EvaluationStatus;
  std::vector<EvaluationStatus> statuses;
  for (const auto& c : progress->evaluated_children) {
    statuses.push_back(c.status);
    EXPECT_FALSE(c.normalized_constraint_ref.has_value());
    EXPECT_EQ(c.evidence_summary.constraint_id, c.source_constraint_ref);
    EXPECT_EQ(c.evidence_summary.constraint_kind,
              algebra::constraint_kind_of(v.source().arena, c.source_constraint_ref));
    EXPECT_EQ(c.evidence_summary.status, c.status);
  }
  EXPECT_EQ(statuses, (std::vector<EvaluationStatus>{EvaluationStatus::Fail, EvaluationStatus::Pass}));
}

}  // namespace
}  // namespace vezuzo::session
