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
#include "support/suite_manifest.h"
#include "support/testsuites.h"

namespace vezuzo::parse::lower {
namespace {

namespace fs = std::filesystem;
using namespace vezuzo::testing::suite;

rdf::Term mf(std::string_view local) { return iri(kMf, local); }
rdf::Term sht(std::string_view local) { return iri(kSht, local); }

// Results add up over all files, and failure texts are kept until the end so that the summary line
// is printed before them.
struct Tally {
  int passed = 0;
  int failed = 0;
  std::vector<std::string> failures;
};

// Runs the entries of one manifest file and adds to the tally; a file that cannot be loaded counts
// as one failure, whatever number of entries it holds.
void run_test_file(const fs::path& file, Tally& tally) {
  std::string error;
  auto doc = load_test_file(file, &error);
  if (!doc) {
    ++tally.failed;
    tally.failures.push_back(file.string() + ": cannot load: " + error);
    return;
  }
  for (const rdf::Term& entry : manifest_entries(*doc, file)) {
    auto action = single_object(*doc, entry, mf("action"));
    auto shapes = action ? single_object(*doc, *action, sht("shapesGraph")) : std::nullopt;
    // Entries without a shapes graph in a local file are passed over and count neither as passed
    // nor as failed.
    if (!shapes || !shapes->is_iri() || !shapes->value().starts_with("file://")) continue;
    auto result = single_object(*doc, entry, mf("result"));
    // An entry without a result is treated as one that expects no error.
    bool expect_failure = result && *result == sht("Failure");
    fs::path shapes_path = path_of(*shapes);
    std::optional<ParsedRdf> shapes_doc;
    if (shapes_path == file) {
      // When the shapes graph is the test file itself, the parsed document is moved out and the
      // file is loaded again, since the next entry is still read from doc.
      shapes_doc = std::move(*doc);
      doc = load_test_file(file, &error);
    } else {
      shapes_doc = load_test_file(shapes_path, &error);
    }
    std::string name = std::string(entry.value());
    if (!shapes_doc) {
      ++tally.failed;
      tally.failures.push_back(name + ": cannot load shapes graph: " + error);
      continue;
    }
    LoweringOutput out = lower_shapes(*shapes_doc);
    auto errors = check_shapes_graph_errors(out);
    // Both sides are yes-or-no answers, so equality covers the two good cases: an error where one
    // is expected, and none where none is.
    if (errors.has_value() == expect_failure) {
      ++tally.passed;
    } else {
      ++tally.failed;
      // Reading *errors is valid in the second branch: the answers differ here, so with no failure
      // expected an error text must be present.
      tally.failures.push_back(name + (expect_failure ? ": expected an error diagnostic, got none"
                                                      : ": unexpected " + *errors));
    }
  }
}

TEST(LoweringSuite, W3cShapesGraphsLower) {
  VZ_REQUIRE_TESTSUITES(root);
  std::vector<fs::path> files = test_files(fs::path(root) / "shacl-w3c");
  ASSERT_FALSE(files.empty());
  Tally tally;
  for (const fs::path& file : files) run_test_file(file, tally);
  std::cout << "lowering: " << tally.passed << " passed, " << tally.failed << " failed\n";
  for (const std::string& f : tally.failures) ADD_FAILURE() << f;
  // Skipped entries leave no trace in the tally, so this floor catches a run in which hardly any
  // entry was lowered.
  EXPECT_GT(tally.passed, 100);
}

}  // namespace
}  // namespace vezuzo::parse::lower
