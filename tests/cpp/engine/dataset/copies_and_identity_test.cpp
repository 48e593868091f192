/*
 * Covers the helpers that sit around a frozen dataset: mapping blank node labels on the way out
 * and in, copying and merging graphs, wording session errors, ordering terms and results, and
 * adding up a profile. Most expected values can be worked out by hand from tiny inputs. A profile
 * belongs to the calling thread and gathers counts between start_thread_profile and
 * take_thread_profile, so a test must make both calls around the work it measures.
 */
#include <gtest/gtest.h>

#include "engine/dataset/blank_node_identity.h"
#include "engine/dataset/dataset_fixtures.h"
#include "engine/dataset/graph_copies.h"
#include "engine/dataset/orderings.h"
#include "engine/dataset/profile.h"
#include "engine/dataset/session_errors.h"

namespace vezuzo::dataset {
namespace {

using testing::graph_of;
using testing::lines;
using testing::term;

TEST(BlankNodeIdentity, CollidingLabelsStayDistinctOutside) {
  rdf::Graph shapes = graph_of({{"_:b0", "p", "a"}});
  rdf::Graph data = graph_of({{"_:b0", "q", "_:b1"}});
  auto ds = *FrozenDataset::freeze_with_shapes_graph(data, testing::source_of(shapes), true, true);
  // Both graphs use _:b0 for different nodes. Inside the dataset the shapes graph keeps the label
  // and the data node gets a fresh one, r.
  const rdf::Term r = ds->dictionary().fresh_blank_nodes().at(term("_:b0"));
  BlankNodeIdentity id = BlankNodeIdentity::build(*ds);
  ASSERT_EQ(id.outgoing.size(), 2u);
  // Going out, r turns back into _:b0, so the shapes node must give that label up and take a new
  // one, f; incoming is the reverse of both steps. f must be unknown to the dictionary, or it
  // could name a second node there.
  EXPECT_EQ(id.outgoing.at(r), term("_:b0"));
  const rdf::Term f = id.outgoing.at(term("_:b0"));
  EXPECT_TRUE(f.is_blank());
  EXPECT_FALSE(ds->dictionary().find_term_id(f).has_value());
  EXPECT_NE(f, term("_:b0"));
  EXPECT_GE(f.value()[0], 'a');
  EXPECT_EQ(id.incoming.at(term("_:b0")), r);
  EXPECT_EQ(id.incoming.at(f), term("_:b0"));
  EXPECT_EQ(id.fresh_to_own.at(r), term("_:b0"));
  EXPECT_EQ(id.restored_labels.size(), 1u);
  // Only labels caught in the collision have entries; other terms pass through unchanged.
  EXPECT_EQ(relabel_term(id.outgoing, term("_:b1")), term("_:b1"));
  EXPECT_EQ(relabel_term(id.outgoing, term("a")), term("a"));
  // The data graph comes back out under its own labels.
  EXPECT_EQ(lines(materialize_graph_indexed(*ds, id.outgoing)), lines(data));

  auto plain = *FrozenDataset::freeze_with_shapes_graph(graph_of({{"_:c", "q", "a"}}),
                                                       testing::source_of(shapes), true, true);
  BlankNodeIdentity none = BlankNodeIdentity::build(*plain);
  EXPECT_TRUE(none.outgoing.empty() && none.incoming.empty() && none.fresh_to_own.empty() &&
              none.restored_labels.empty());
}

TEST(GraphCopies, MaterialiseMergeAndApplyDeltas) {
  start_thread_profile();
  auto empty = *FrozenDataset::freeze_data_graph(rdf::Graph());
  EXPECT_EQ(materialize_graph(*empty, empty->scan_triples({})).size(), 0u);
  rdf::Graph three = graph_of({{"a", "p", "b"}, {"a", "p", "c"}, {"x", "p", "y"}});
  rdf::Graph five = graph_of({{"a", "p", "b"}, {"1", "p", "2"}, {"3", "p", "4"}, {"5", "p", "6"}, {"7", "p", "8"}});
  rdf::Graph merged = merge_graphs(three, five);
  EXPECT_EQ(merged.size(), 7u);
  EXPECT_EQ(lines(merge_graphs(three, three)), lines(three));
  // The additions are listed first, but the deletions take effect first: (a p c) is in both lists
  // and must survive. Deleting an absent triple does nothing.
  GraphDelta delta{testing::triples_of({{"a", "p", "c"}, {"n", "p", "m"}}),
                   testing::triples_of({{"a", "p", "c"}, {"x", "p", "y"}, {"absent", "p", "z"}})};
  rdf::Graph applied = apply_ntriples_delta(three, delta);
  EXPECT_EQ(lines(applied), lines(graph_of({{"a", "p", "b"}, {"a", "p", "c"}, {"n", "p", "m"}})));
  EXPECT_EQ(three.size(), 3u);  // the input is untouched
  Profile p = *take_thread_profile();
  EXPECT_EQ(p.graph_copies, 1u);
  EXPECT_EQ(p.copied_triples, 0u);
  EXPECT_EQ(p.graph_merges, 2u);
  // Merges are counted by the size of their results, 7 + 3. The delta moves neither counter; the
  // one copy is the materialised empty graph.
  EXPECT_EQ(p.merged_triples, 10u);
}

TEST(SessionErrors, Texts) {
  using parse::lower::DiagnosticKind;
  using parse::lower::LoweringDiagnostic;
  EXPECT_EQ(SessionOpenError{SessionOpenError::EmptyShapesGraph{}}.text(),
            "separate input requires a nonempty shapes graph");
  SessionOpenError unsupported{SessionOpenError::UnsupportedFeatures{
      {LoweringDiagnostic{"sh:foo", std::nullopt, DiagnosticKind::Unsupported},
       LoweringDiagnostic{"sh:bar", std::string("<http://x/S>"), DiagnosticKind::Unsupported}}}};
  EXPECT_EQ(unsupported.text(),
            "unsupported shapes features: [unsupported] sh:foo; [unsupported] sh:bar (<http://x/S>)");
  EXPECT_EQ(SessionOpenError{SessionOpenError::StrictInferenceFailed{{"one"}}}.text(),
            "strict inference failed: one");
  EXPECT_EQ(SessionOpenError{SessionOpenError::StrictInferenceFailed{}}.text(),
            "strict inference failed: ");
}

TEST(Orderings, TermsByTextAndResultsBySeverity) {
  const rdf::Term b = term("b"), bc = term("bc"), lit = rdf::Term::literal("z"), blank = term("_:a");
  // Terms compare by their N-Triples text: a quote sorts before '<', and '<' before '_'. The
  // closing '>' takes part, so b comes before bc because '>' is below 'c'.
  EXPECT_LT(compare_terms_by_text(b, bc), 0);
  EXPECT_LT(compare_terms_by_text(lit, b), 0);
  EXPECT_LT(compare_terms_by_text(b, blank), 0);
  EXPECT_GT(compare_terms_by_text(rdf::Term::iri("a"), rdf::Term::iri("a!")), 0);  // '>' after '!'
  EXPECT_EQ(compare_terms_by_text(b, term("b")), 0);

  const auto violation = algebra::Severity::violation(), warning = algebra::Severity::warning();
  const auto custom = algebra::Severity::custom("http://x/Severe");
  EXPECT_EQ(severity_rank(algebra::Severity::info()), 0);
  EXPECT_EQ(severity_rank(custom), 2);
  EXPECT_LT(compare_violations({violation, b, 7}, {violation, b, 9}), 0);
  // Severity outweighs the term: the warning comes later although b is before bc. A custom
  // severity ranks with violation, leaving the other fields to decide between those two.
  EXPECT_GT(compare_violations({warning, b, 1}, {violation, bc, 9}), 0);
  EXPECT_GT(compare_violations({warning, b, 1}, {custom, bc, 9}), 0);
  EXPECT_EQ(compare_violations({custom, b, 1}, {violation, b, 1}), 0);

  const std::string sh = "http://www.w3.org/ns/shacl#";
  // The custom severity ties with sh:Violation, so the last field decides, A before B.
  EXPECT_LT(compare_results({"http://x/Severe", b, b, sh + "A"}, {sh + "Violation", b, b, sh + "B"}), 0);
  EXPECT_GT(compare_results({sh + "Info", b, b, sh + "A"}, {sh + "Warning", bc, b, sh + "A"}), 0);
  EXPECT_LT(compare_results({sh + "Info", b, bc, sh + "A"}, {sh + "Info", bc, b, sh + "A"}), 0);
}

TEST(Profile, HooksDoNothingWithoutAProfileAndAddUpWithOne) {
  // With no profile started these calls must leave no trace; the session probe made here is
  // missing from the counts below.
  record_probe("session", 3, 5);
  record_query("q", ExecutionKind::Native, 10);
  EXPECT_FALSE(profile_active());
  start_thread_profile();
  record_probe("source", 3, 5);
  record_probe("other", 3, 1);
  record_probe("session", 3, 2);
  record_query("q", ExecutionKind::Native, 10);
  record_query("q", ExecutionKind::Evaluator, 5);
  record_scope_time("@1", 4, 0);
  record_scope_time("@1", 6, 2);
  // The sum stops at the largest value; plain unsigned addition would wrap round to 3.
  add_access_analysis_micros(UINT64_MAX - 1);
  add_access_analysis_micros(5);
  flush_context_profile({1, 2, 3, 4, 5, 10, 100});
  flush_context_profile({1, 1, 1, 1, 1, 4, 400});
  record_index_event(IndexRecord{std::nullopt, "session", "subject", IndexReason::ObservedProbes,
                                 9, 108, 0, 10, 0, false});
  Profile p = *take_thread_profile();
  // Labels other than session share slot 0: source and other give 2 probes and 5 + 1 rows.
  EXPECT_EQ(p.probes[0][3].count, 2u);
  EXPECT_EQ(p.probes[0][3].rows, 6u);
  EXPECT_EQ(p.probes[1][3].count, 1u);
  ASSERT_EQ(p.queries.size(), 1u);
  EXPECT_EQ(p.queries[0].executions, 2u);
  EXPECT_EQ(p.queries[0].micros, 15u);
  // Runs of one query text are merged, and the kind of the first run stays.
  EXPECT_EQ(p.queries[0].kind, ExecutionKind::Native);
  ASSERT_EQ(p.scopes.size(), 1u);
  EXPECT_EQ(p.scopes[0].count, 2u);
  EXPECT_EQ(p.scopes[0].rows, 2u);
  EXPECT_EQ(p.access_analysis_micros, UINT64_MAX);
  EXPECT_EQ(p.contexts, 2u);
  EXPECT_EQ(p.memo_hits, 2u);
  // Peaks take the larger of the two flushes, not the sum: 10 over 4 and 400 over 100.
  EXPECT_EQ(p.peak_memo_entries, 10u);
  EXPECT_EQ(p.peak_memo_bytes, 400u);
  EXPECT_EQ(p.indexes_refused, 1u);
  EXPECT_EQ(p.index_bytes, 0u);
  EXPECT_EQ(p.index_records.size(), 1u);
  evaluation_counter() += 2;
  EXPECT_GE(evaluation_counter(), 2u);
}

}  // namespace
}  // namespace vezuzo::dataset
