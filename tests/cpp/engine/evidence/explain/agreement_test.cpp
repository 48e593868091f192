// Agreement with the validation run: for every test of the W3C core
// suite, the (statement, focus) pairs whose evidence is a failure are
// exactly the executor's violations, over the same plan and data. And the
// trees of a run that shares subtrees between its foci are the trees each
// focus gets alone, and the verdicts a tree settles at its root's node are
// the evaluation's.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <set>
#include <sstream>

#include "engine/dataset/dataset_views.h"
#include "engine/dataset/frozen_dataset.h"
#include "engine/shape_eval/validation_run.h"
#include "engine/evidence/explain/tree_builder.h"
#include "parse/lower/reading.h"
#include "support/suite_manifest.h"
#include "support/testsuites.h"
#include "explain_fixture.h"

namespace vezuzo::evidence {
namespace {

namespace fs = std::filesystem;
using namespace vezuzo::testing::suite;
using parse::lower::single_object;
using Pairs = std::set<std::pair<std::uint64_t, rdf::Term>>;

// Moves the frozen dataset into the new context, so callers reach the data through the context's
// dataset() and have to keep the context alive while they use it. The parse cache and the SPARQL
// functions come from the compiled preparation, which puts every context built here on the same
// footing as the plan it runs.
std::unique_ptr<shacl_sparql::SparqlContext> context_over(const rdf::Graph& data,
                                                          const shape_eval::CompiledPreparation& prep) {
  auto frozen = dataset::FrozenDataset::freeze_data_graph(data);
  EXPECT_TRUE(frozen.ok());
  auto ctx = std::make_unique<shacl_sparql::SparqlContext>(std::move(frozen).value(), true,
                                                          prep.parse_cache);
  ctx->set_functions(prep.sparql_functions);
  return ctx;
}

// Empty when both sides agree; otherwise what differs. Tests whose shapes
// do not compile have nothing to compare.
std::optional<std::string> compare_entry(const parse::ParsedRdf& manifest, const rdf::Term& entry,
                                         const fs::path& file, std::size_t& agreed_failures) {
  // An entry without graphs to compare counts as agreement, whereas a graph that is named but did
  // not load is reported as a difference below.
  auto graphs = entry_graphs(manifest, entry, file);
  if (!graphs) return std::nullopt;
  std::optional<parse::ParsedRdf>& shapes = graphs->shapes;
  std::optional<parse::ParsedRdf>& data = graphs->data;
  if (!shapes || !data) return "cannot load a graph";
  // Compilation consumes the parsed shapes; from here on only the preparation and its plan are
  // used.
  shape_eval::CompileResult compiled = shape_eval::compile_preparation(std::move(*shapes));
  if (!compiled.ok()) return std::nullopt;
  const shape_eval::CompiledPreparation& prep = *compiled.preparation;
  const opt::ExecutionPlan& plan = prep.plan();

  // Sets make the comparison independent of order and repetition: three violations of one
  // statement at one focus become a single pair, matching the single verdict that the evidence
  // gives for that pair.
  Pairs violations;
  {
    // The executor's context lives in its own block and is gone before the evidence side builds
    // another over the same graph, so nothing the run left in its context can influence the trees.
    auto sparql = context_over(data->graph, prep);
    dataset::DatasetTargetAccess targets(sparql->dataset(), true);
    auto outcome = shape_eval::execute_validation(targets, plan, *sparql, {});
    // The statement id is compared with the loop index used for the failures below, so the two
    // sets can only match while a statement's id is its position in plan.statements.
    for (const auto& v : outcome.violations) violations.insert({v.statement_id, v.focus_node});
  }
  Pairs failures;
  auto sparql = context_over(data->graph, prep);
  dataset::DatasetTargetAccess targets(sparql->dataset(), true);
  shape_eval::EvaluationContext ctx(sparql->dataset(), plan.arena, plan.prefixes, sparql.get());
  for (std::size_t i = 0; i < plan.statements.size(); ++i) {
    const auto& statement = plan.statements[i];
    // Foci come from the plan's own selector for the statement.
    for (const auto& focus : shape_eval::select_planned_focus_nodes(targets, statement.selector, ctx)) {
      auto evidence = evidence_of(ctx, focus, statement.shape);
      // An evidence error ends the comparison at once and is reported as a difference, so it
      // cannot pass for a focus that merely conforms.
      if (!evidence.ok()) return "evidence error: " + evidence.error().message;
      if (evidence->status() == evidence::EvaluationStatus::Fail) failures.insert({i, focus});
    }
  }
  if (failures == violations) {
    // Only agreeing entries add to the total, by the size of the matched set; an entry where
    // neither side fails adds zero.
    agreed_failures += failures.size();
    return std::nullopt;
  }
  // Both sets are written out in full as index:focus, so a pair found on one side only shows up by
  // reading the two lists against each other.
  std::string why = "witness failures";
  for (const auto& [i, f] : failures) why += " " + std::to_string(i) + ":" + f.to_ntriples();
  why += "; violations";
  for (const auto& [i, f] : violations) why += " " + std::to_string(i) + ":" + f.to_ntriples();
  return why;
}

// Walks every manifest entry that names a shapes graph and lets compare_entry judge it. A
// difference is recorded without stopping, so one run lists all disagreeing entries, while a
// manifest that does not load ends the test.
TEST(WitnessAgreement, FailingPairsEqualViolationsOnTheCoreSuite) {
  VZ_REQUIRE_TESTSUITES(root);
  std::vector<fs::path> files = test_files(fs::path(root) / "shacl-w3c" / "core");
  ASSERT_FALSE(files.empty());
  std::size_t compared = 0;
  std::size_t agreed_failures = 0;
  for (const fs::path& file : files) {
    auto doc = load_test_file(file);
    ASSERT_TRUE(doc) << file;
    for (const rdf::Term& entry : manifest_entries(*doc, file)) {
      if (!names_shapes_graph(*doc, entry)) continue;
      ++compared;
      auto why = compare_entry(*doc, entry, file, agreed_failures);
      // The streamed text is evaluated only when the expectation fails, which is exactly when why
      // holds a value, so the dereference never meets an empty optional.
      EXPECT_FALSE(why.has_value()) << entry.value() << ": " << *why;
    }
  }
  std::cout << "witness agreement: " << compared << " core tests, " << agreed_failures
            << " failing pairs\n";
  // The suite's violations were really compared, not skipped.
  EXPECT_GT(agreed_failures, 0u);
}

// What differs between each focus's tree built alone and built with the
// run's share (statement by statement in run order), or between a root
// verdict and the evaluation of its pair; empty when nothing does.
std::optional<std::string> compare_shared(const parse::ParsedRdf& manifest, const rdf::Term& entry,
                                          const fs::path& file, std::size_t& foci) {
  // Missing graphs and shapes that do not compile are passed over quietly; compare_entry already
  // reports a graph that cannot be loaded.
  auto graphs = entry_graphs(manifest, entry, file);
  if (!graphs || !graphs->shapes || !graphs->data) return std::nullopt;
  shape_eval::CompileResult compiled = shape_eval::compile_preparation(std::move(*graphs->shapes));
  if (!compiled.ok()) return std::nullopt;
  const opt::ExecutionPlan& plan = compiled.preparation->plan();
  auto sparql = context_over(graphs->data->graph, *compiled.preparation);
  dataset::DatasetTargetAccess targets(sparql->dataset(), true);
  // This context and the share outlive both loops, so a later focus, even one of another
  // statement, can meet subtrees stored by an earlier one. Moving either into a loop would leave
  // less sharing to test.
  shape_eval::EvaluationContext shared_ctx(sparql->dataset(), plan.arena, plan.prefixes, sparql.get());
  SubtreeShare share;
  for (const auto& statement : plan.statements) {
    for (const auto& focus : shape_eval::select_planned_focus_nodes(targets, statement.selector, shared_ctx)) {
      // Verdicts are keyed by shape alone, without the focus, so each focus needs an empty
      // collection of its own.
      RootVerdicts verdicts;
      auto shared = evidence_of(shared_ctx, focus, statement.shape, {}, &share, &verdicts);
      // A new context for each focus keeps the reference tree free of anything evaluated for
      // earlier foci.
      shape_eval::EvaluationContext alone_ctx(sparql->dataset(), plan.arena, plan.prefixes, sparql.get());
      auto alone = evidence_of(alone_ctx, focus, statement.shape);
      // When both sides fail the pair is skipped, without comparing the messages and without
      // counting the focus.
      if (shared.ok() != alone.ok()) return "only one of the two failed at " + focus.to_ntriples();
      if (!shared.ok()) continue;
      ++foci;
      if (!(*shared == *alone)) return "trees differ at " + focus.to_ntriples() + ": " + evidence::testing::json_of(*shared);
      for (const auto& [shape, held] : verdicts) {
        shape_eval::EvaluationContext fresh(sparql->dataset(), plan.arena, plan.prefixes, sparql.get());
        // Each recorded verdict is checked against a direct evaluation of the same focus and shape
        // in a context of its own, so it is not confirmed by state left from building the tree or
        // from the verdict before.
        if (shape_eval::evaluate_shape_atom(fresh, focus, shape).holds != held) {
          return "verdict of shape " + std::to_string(shape) + " differs at " + focus.to_ntriples();
        }
      }
    }
  }
  return std::nullopt;
}

// Repeats the walk over the core suite with compare_shared. The focus count must end above zero,
// since entries that are passed over also return no difference.
TEST(WitnessAgreement, SharedRunsGiveEachFocusItsOwnTreeAndVerdictsOnTheCoreSuite) {
  VZ_REQUIRE_TESTSUITES(root);
  std::vector<fs::path> files = test_files(fs::path(root) / "shacl-w3c" / "core");
  ASSERT_FALSE(files.empty());
  std::size_t foci = 0;
  for (const fs::path& file : files) {
    auto doc = load_test_file(file);
    ASSERT_TRUE(doc) << file;
    for (const rdf::Term& entry : manifest_entries(*doc, file)) {
      if (!names_shapes_graph(*doc, entry)) continue;
      auto why = compare_shared(*doc, entry, file, foci);
      EXPECT_FALSE(why.has_value()) << entry.value() << ": " << *why;
    }
  }
  EXPECT_GT(foci, 0u);
}

}  // namespace
}  // namespace vezuzo::evidence
