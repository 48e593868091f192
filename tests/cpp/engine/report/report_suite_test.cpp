// Runs every test of the W3C SHACL suites (core and SPARQL) from the test
// files in place: the report graph must be isomorphic to the expected one
// (result messages compared only where the expected report has them), and a
// test whose expected result is sht:Failure must end in an error. Tests
// listed in w3c_known_failures.txt may fail; any other failure is a
// regression.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <set>
#include <sstream>
#include <unordered_set>

#include "engine/dataset/frozen_dataset.h"
#include "engine/report/report_graph.h"
#include "engine/report/report_run.h"
#include "parse/lower/reading.h"
#include "parse/rdf_loader.h"
#include "rdf/isomorphism.h"
#include "support/suite_manifest.h"
#include "support/testsuites.h"

namespace vezuzo::report {
namespace {

namespace fs = std::filesystem;
namespace lower = parse::lower;
using namespace vezuzo::testing::suite;

// The expected report: the report node, its results and the structure of
// their result paths, and the description of a blank source shape (its
// triples and those of the blank nodes they reach), as the manifest holds it.
rdf::Graph expected_report(const parse::ParsedRdf& doc, const rdf::Term& report) {
  rdf::Graph out;
  std::unordered_set<rdf::Term, rdf::TermHash> done;
  const std::set<std::string> structural = {
      std::string(kSh) + "result", std::string(kSh) + "resultPath", std::string(kSh) + "inversePath",
      std::string(kSh) + "alternativePath", std::string(kSh) + "zeroOrMorePath",
      std::string(kSh) + "oneOrMorePath", std::string(kSh) + "zeroOrOnePath",
      "http://www.w3.org/1999/02/22-rdf-syntax-ns#first",
      "http://www.w3.org/1999/02/22-rdf-syntax-ns#rest"};
  const std::string source_shape = std::string(kSh) + "sourceShape";
  // Each node, and whether all its blank objects are followed.
  std::vector<std::pair<rdf::Term, bool>> stack{{report, false}};
  while (!stack.empty()) {
    auto [node, whole] = stack.back();
    stack.pop_back();
    if (!done.insert(node).second) continue;
    for (const rdf::Triple& t : doc.graph.with_subject(node)) {
      out.insert(t);
      if (!t.object.is_blank()) continue;
      const std::string predicate(t.predicate.value());
      if (whole || predicate == source_shape || structural.contains(predicate)) {
        stack.emplace_back(t.object, whole || predicate == source_shape);
      }
    }
  }
  return out;
}

// Drops the result messages of a graph, returning them.
std::vector<rdf::Term> take_messages(rdf::Graph& graph) {
  const rdf::Term message = iri(kSh, "resultMessage");
  std::vector<rdf::Term> out;
  for (const rdf::Triple& t : graph.with_predicate(message).to_vector()) {
    out.push_back(t.object);
    graph.erase(t);
  }
  return out;
}

// Empty when the test passes, else why it failed.
std::string run_entry(const parse::ParsedRdf& manifest, const rdf::Term& entry, const fs::path& file) {
  auto action = lower::single_object(manifest, entry, iri(kMf, "action"));
  if (!action) return "no action";
  auto shapes_iri = lower::single_object(manifest, *action, iri(kSht, "shapesGraph"));
  auto data_iri = lower::single_object(manifest, *action, iri(kSht, "dataGraph"));
  if (!shapes_iri || !data_iri) return "no graphs";
  std::string error;
  auto file_of = [&](const rdf::Term& t) { return t.value().starts_with("file://") ? path_of(t) : file; };
  auto shapes = load_test_file(file_of(*shapes_iri), &error);
  auto data = load_test_file(file_of(*data_iri), &error);
  if (!shapes || !data) return "cannot load: " + error;

  auto frozen = dataset::FrozenDataset::freeze_with_named_shapes_graph(data->graph, shapes->graph);
  if (!frozen.ok()) return "cannot freeze: " + frozen.error().message;
  shacl_sparql::SparqlContext sparql(std::move(*frozen), true);
  dataset::GraphTargetAccess targets(data->graph);
  // The suite judges conformance as SHACL does: any result at all.
  ReportOptions options;
  options.minimum_severity = algebra::Severity::info();
  auto outcome = validate_report(*shapes, targets, sparql, options);

  auto result = lower::single_object(manifest, entry, iri(kMf, "result"));
  if (!result) return "no expected result";
  if (*result == iri(kSht, "Failure")) return outcome.ok() ? "expected a failure, the run succeeded" : "";
  if (!outcome.ok()) return "unexpected error: " + outcome.error().message;

  rdf::Graph actual = build_report_graph(*outcome, shapes->graph);
  rdf::Graph expected = expected_report(manifest, *result);
  std::vector<rdf::Term> expected_messages = take_messages(expected);
  std::vector<rdf::Term> actual_messages = take_messages(actual);
  for (const rdf::Term& message : expected_messages) {
    if (std::find(actual_messages.begin(), actual_messages.end(), message) == actual_messages.end()) {
      return "missing message " + message.to_ntriples();
    }
  }
  if (!rdf::isomorphic(actual, expected)) {
    std::string text = "report differs; got:\n";
    for (const rdf::Triple& t : actual) {
      text += "  " + t.subject.to_ntriples() + " " + t.predicate.to_ntriples() + " " +
              t.object.to_ntriples() + "\n";
    }
    return text;
  }
  return "";
}

std::set<std::string> known_failures() {
  std::set<std::string> names;
  std::ifstream in(fs::path(__FILE__).parent_path() / "w3c_known_failures.txt");
  std::string line;
  while (std::getline(in, line)) {
    auto end = line.find_first_of(" \t#");
    std::string name = line.substr(0, end);
    if (!name.empty()) names.insert(name);
  }
  return names;
}

TEST(W3cSuite, ReportsMatchTheExpectedGraphs) {
  VZ_REQUIRE_TESTSUITES(root);
  const fs::path suite = fs::path(root) / "shacl-w3c";
  std::vector<fs::path> files = test_files(suite);
  ASSERT_FALSE(files.empty());
  const std::set<std::string> known = known_failures();
  int passed = 0, failed = 0;
  for (const fs::path& file : files) {
    std::string error;
    auto manifest = load_test_file(file, &error);
    ASSERT_TRUE(manifest) << file << ": " << error;
    for (const rdf::Term& entry : manifest_entries(*manifest, file)) {
      std::string name = fs::relative(file, suite).string();
      std::string why = run_entry(*manifest, entry, file);
      if (why.empty()) {
        ++passed;
        if (known.contains(name)) std::cout << "now passes: " << name << "\n";
      } else {
        ++failed;
        if (!known.contains(name)) ADD_FAILURE() << name << ": " << why;
      }
    }
  }
  std::cout << "shacl-w3c: " << passed << " passed, " << failed << " failed\n";
}

}  // namespace
}  // namespace vezuzo::report
