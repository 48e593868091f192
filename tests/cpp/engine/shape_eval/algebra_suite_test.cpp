// Runs every test of the W3C SHACL suites (core and SPARQL) through the
// algebra path, read from the test files in place. A test passes when the
// conformance agrees with the expected report and the violations match its
// results: the same focus nodes, and for each result whose source shape is
// a statement's shape, a violation of that statement at that focus (results
// of nested shapes are matched by focus, or by a reason naming their value,
// as the algebra path reports per statement). Conformance is SHACL's: any
// result breaks it. Expected failures must fail to compile.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <set>
#include <sstream>

#include "engine/dataset/dataset_views.h"
#include "parse/lower/reading.h"
#include "support/suite_manifest.h"
#include "support/testsuites.h"
#include "engine/shape_eval/validate_fixture.h"

namespace vezuzo::shape_eval {
namespace {

namespace fs = std::filesystem;
using namespace vezuzo::testing::suite;
using parse::lower::object_list;
using parse::lower::single_object;

struct Tally {
  int passed = 0;
  int failed = 0;
  std::vector<std::string> failures;
};

// The source shape terms of a normalised statement's source statements.
std::set<rdf::Term> statement_sources(const shape_eval::CompiledPreparation& prep, std::uint64_t i) {
  std::set<rdf::Term> out;
  for (std::uint64_t j : prep.statement_groups->at(i)) {
    ShapeId shape = prep.source_schema->statements[j].shape;
    auto it = prep.source_schema->sources.find(shape);
    if (it != prep.source_schema->sources.end()) out.insert(it->second);
    for (const std::string& name : prep.source_schema->shape_names(shape)) out.insert(rdf::Term::iri(name));
  }
  return out;
}

std::optional<std::string> check_entry(const parse::ParsedRdf& manifest, const rdf::Term& entry,
                                       const fs::path& file) {
  auto graphs = entry_graphs(manifest, entry, file);
  if (!graphs) return std::nullopt;
  std::optional<parse::ParsedRdf>& shapes = graphs->shapes;
  std::optional<parse::ParsedRdf>& data = graphs->data;
  if (!shapes || !data) return "cannot load a graph";
  auto result = single_object(manifest, entry, iri(kMf, "result"));
  if (!result) return "no expected result";
  shape_eval::CompileResult compiled = shape_eval::compile_preparation(std::move(*shapes));
  if (*result == iri(kSht, "Failure")) {
    if (compiled.ok()) return std::string("expected a failure, compiled");
    return std::nullopt;
  }
  if (!compiled.ok()) return "compile failed: " + compiled.error->text();
  const shape_eval::CompiledPreparation& prep = *compiled.preparation;

  // As in a session, $shapesGraph names the shapes graph inside the dataset.
  auto frozen = dataset::FrozenDataset::freeze_with_named_shapes_graph(data->graph, prep.shapes_graph->graph);
  if (!frozen.ok()) return "freeze failed: " + frozen.error().message;
  auto sparql = std::make_unique<shacl_sparql::SparqlContext>(std::move(frozen).value(), true, prep.parse_cache);
  sparql->set_functions(prep.sparql_functions);
  // Targets come from the data graph only, not the named shapes graph.
  dataset::DatasetTargetAccess targets(sparql->dataset(), false);
  // A SHACL report conforms only without any result, whatever its severity.
  report::ReportOptions options;
  options.minimum_severity = algebra::Severity::info();
  ValidationRunOutcome outcome = execute_validation(targets, prep.plan(), *sparql, options);

  auto conforms = single_object(manifest, *result, iri(kSh, "conforms"));
  bool expected_conforms = conforms && conforms->value() == "true";
  if (outcome.conforms != expected_conforms) {
    std::string why = "conforms " + std::string(outcome.conforms ? "true" : "false") + ", expected " +
                      (expected_conforms ? "true" : "false");
    for (const std::string& e : outcome.errors) why += "; " + e;
    return why;
  }
  std::set<rdf::Term> statement_shapes;
  for (std::uint64_t i = 0; i < prep.statement_groups->size(); ++i) {
    for (const rdf::Term& t : statement_sources(prep, i)) statement_shapes.insert(t);
  }
  std::set<rdf::Term> got_foci, want_foci;
  std::set<std::pair<rdf::Term, rdf::Term>> got_pairs;
  // Values named by each violation's reasons, alternatives included.
  std::map<rdf::Term, std::set<rdf::Term>> got_values;
  for (const Violation& v : outcome.violations) {
    got_foci.insert(v.focus_node);
    for (const rdf::Term& s : statement_sources(prep, v.statement_id)) got_pairs.insert({v.focus_node, s});
    std::vector<const Reason*> stack;
    for (const Reason& r : v.reasons) stack.push_back(&r);
    while (!stack.empty()) {
      const Reason* r = stack.back();
      stack.pop_back();
      got_values[v.focus_node].insert(r->value);
      for (const Reason& a : r->alternative_reasons) stack.push_back(&a);
    }
  }
  // Results of shapes nested below a statement (sh:property on a property
  // shape) have the inner value node as focus; the algebra path reports
  // them under the statement's focus, so they match by focus or by value.
  std::set<rdf::Term> nested_values;
  for (const rdf::Term& r : object_list(manifest, *result, iri(kSh, "result"))) {
    auto focus = single_object(manifest, r, iri(kSh, "focusNode"));
    auto source = single_object(manifest, r, iri(kSh, "sourceShape"));
    auto value = single_object(manifest, r, iri(kSh, "value"));
    if (!focus) continue;
    bool nested = source && !statement_shapes.contains(*source);
    if (source && !nested && !got_pairs.contains({*focus, *source})) {
      return "missing violation of " + source->to_ntriples() + " at " + focus->to_ntriples();
    }
    if (!nested || got_foci.contains(*focus)) {
      want_foci.insert(*focus);
      continue;
    }
    if (!value) return "missing nested result at " + focus->to_ntriples();
    bool seen = false;
    for (const auto& [f, values] : got_values) seen |= values.contains(*value);
    if (!seen) return "missing nested result with value " + value->to_ntriples();
    nested_values.insert(*value);
  }
  for (const auto& [f, values] : got_values) {
    if (want_foci.contains(f)) continue;
    for (const rdf::Term& v : nested_values) {
      if (values.contains(v)) want_foci.insert(f);
    }
  }
  if (got_foci != want_foci) {
    std::string why = "focus nodes differ; got";
    for (const rdf::Term& t : got_foci) why += " " + t.to_ntriples();
    why += "; expected";
    for (const rdf::Term& t : want_foci) why += " " + t.to_ntriples();
    return why;
  }
  return std::nullopt;
}

void run_test_file(const fs::path& file, Tally& tally) {
  auto doc = load_test_file(file);
  if (!doc) {
    ++tally.failed;
    tally.failures.push_back(file.string() + ": cannot load");
    return;
  }
  for (const rdf::Term& entry : manifest_entries(*doc, file)) {
    if (!names_shapes_graph(*doc, entry)) continue;
    if (auto why = check_entry(*doc, entry, file)) {
      ++tally.failed;
      tally.failures.push_back(std::string(entry.value()) + ": " + *why);
    } else {
      ++tally.passed;
    }
  }
}

TEST(AlgebraW3cSuite, ConformanceAndFocusShapePairs) {
  VZ_REQUIRE_TESTSUITES(root);
  std::vector<fs::path> files = test_files(fs::path(root) / "shacl-w3c");
  ASSERT_FALSE(files.empty());
  Tally tally;
  for (const fs::path& file : files) run_test_file(file, tally);
  std::cout << "algebra-w3c: " << tally.passed << " passed, " << tally.failed << " failed\n";
  for (const std::string& f : tally.failures) std::cout << "  " << f << "\n";
  EXPECT_GT(tally.passed, 100);
}

}  // namespace
}  // namespace vezuzo::shape_eval
