// Lowers the shapes graph of every test of the W3C SHACL suites (core and
// SPARQL), read from the test files in place: a test whose expected result
// is sht:Failure must give an error diagnostic, every other test none.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>

#include "parse/lower/lower_shapes.h"
#include "parse/lower/reading.h"
#include "parse/rdf_loader.h"
#include "support/testsuites.h"

namespace vezuzo::parse::lower {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kMf = "http://www.w3.org/2001/sw/DataAccess/tests/test-manifest#";
constexpr std::string_view kSht = "http://www.w3.org/ns/shacl-test#";

rdf::Term mf(std::string_view local) { return rdf::Term::iri(std::string(kMf) + std::string(local)); }
rdf::Term sht(std::string_view local) {
  return rdf::Term::iri(std::string(kSht) + std::string(local));
}

std::string file_iri(const fs::path& path) { return "file://" + path.string(); }

std::optional<ParsedRdf> load(const fs::path& path, std::string& error) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  auto parsed = parse_turtle(bytes.str(), file_iri(path));
  if (!parsed.ok()) {
    error = parsed.error().message;
    return std::nullopt;
  }
  return std::move(parsed).value();
}

struct Tally {
  int passed = 0;
  int failed = 0;
  std::vector<std::string> failures;
};

void run_test_file(const fs::path& file, Tally& tally) {
  std::string error;
  auto doc = load(file, error);
  if (!doc) {
    ++tally.failed;
    tally.failures.push_back(file.string() + ": cannot load: " + error);
    return;
  }
  rdf::Term manifest = rdf::Term::iri(file_iri(file));
  for (const rdf::Term& list : object_list(*doc, manifest, mf("entries"))) {
    for (const rdf::Term& entry : read_rdf_list(*doc, list)) {
      auto action = single_object(*doc, entry, mf("action"));
      auto shapes = action ? single_object(*doc, *action, sht("shapesGraph")) : std::nullopt;
      if (!shapes || !shapes->is_iri() || !shapes->value().starts_with("file://")) continue;
      auto result = single_object(*doc, entry, mf("result"));
      bool expect_failure = result && *result == sht("Failure");
      fs::path shapes_path(std::string(shapes->value().substr(7)));
      std::optional<ParsedRdf> shapes_doc;
      if (shapes_path == file) {
        shapes_doc = std::move(*doc);
        doc = load(file, error);
      } else {
        shapes_doc = load(shapes_path, error);
      }
      std::string name = std::string(entry.value());
      if (!shapes_doc) {
        ++tally.failed;
        tally.failures.push_back(name + ": cannot load shapes graph: " + error);
        continue;
      }
      LoweringOutput out = lower_shapes(*shapes_doc);
      auto errors = check_shapes_graph_errors(out);
      if (errors.has_value() == expect_failure) {
        ++tally.passed;
      } else {
        ++tally.failed;
        tally.failures.push_back(name + (expect_failure ? ": expected an error diagnostic, got none"
                                                        : ": unexpected " + *errors));
      }
    }
  }
}

// Every test file under the suite's folders, manifests aside: a walk rather
// than the manifests' includes, which leave out one SPARQL component test.
std::vector<fs::path> test_files(const fs::path& root) {
  std::vector<fs::path> files;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    const fs::path& path = entry.path();
    if (entry.is_regular_file() && path.extension() == ".ttl" &&
        path.filename() != "manifest.ttl") {
      files.push_back(path);
    }
  }
  std::sort(files.begin(), files.end());
  return files;
}

TEST(LoweringSuite, W3cShapesGraphsLower) {
  VZ_REQUIRE_TESTSUITES(root);
  std::vector<fs::path> files = test_files(fs::path(root) / "shacl-w3c");
  ASSERT_FALSE(files.empty());
  Tally tally;
  for (const fs::path& file : files) run_test_file(file, tally);
  std::cout << "lowering: " << tally.passed << " passed, " << tally.failed << " failed\n";
  for (const std::string& f : tally.failures) ADD_FAILURE() << f;
  EXPECT_GT(tally.passed, 100);
}

}  // namespace
}  // namespace vezuzo::parse::lower
