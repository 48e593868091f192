// Every SELECT and ASK query of the W3C SHACL-SPARQL tests that lowers runs
// natively with the evaluator's answers, over the test's own graph, for
// every subject of it as the focus.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "native_fixture.h"
#include "support/testsuites.h"

namespace vezuzo::shacl_sparql {
namespace {

using namespace testing;
using rdf::Term;

// The SHACL namespace; the properties looked up below are this plus a local name.
const std::string kSh = "http://www.w3.org/ns/shacl#";

TEST(NativeW3cQueries, LoweredQueriesAgreeWithTheEvaluator) {
  VZ_REQUIRE_TESTSUITES(root);
  const std::filesystem::path folder = std::filesystem::path(root) / "shacl-w3c" / "sparql";
  ASSERT_TRUE(std::filesystem::is_directory(folder));
  // Counted so that the test cannot pass by comparing nothing; see the limits at the end.
  int queries = 0, lowered = 0;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
    if (entry.path().extension() != ".ttl" || entry.path().filename() == "manifest.ttl") continue;
    SCOPED_TRACE(entry.path().string());
    std::ifstream in(entry.path());
    std::stringstream bytes;
    bytes << in.rdbuf();
    rdf::Graph graph;
    rdf::GraphSink sink(graph);
    rdf::ReadOptions read;
    // Relative IRIs need a base to resolve against, and the file name makes it recognisable in
    // failure output.
    read.base = "urn:x-test:" + entry.path().filename().string();
    ASSERT_TRUE(rdf::read_document(rdf::ReadSyntax::Turtle, bytes.str(), read, sink).ok());
    std::string prefixes;
    // Each node with both a prefix and a namespace adds one PREFIX line; one without a namespace
    // is left out. All declarations of a file go in front of all its queries, whichever set a
    // query refers to.
    for (const rdf::Triple& t : graph.with_predicate(Term::iri(kSh + "prefix"))) {
      Term ns = graph.object(t.subject, Term::iri(kSh + "namespace"));
      if (!ns.is_null())
        prefixes += "PREFIX " + std::string(t.object.value()) + ": <" + std::string(ns.value()) + ">\n";
    }
    auto frozen = dataset::FrozenDataset::freeze_data_graph(graph);
    ASSERT_TRUE(frozen.ok());
    dataset::FrozenDataset& d = **frozen;
    // Holds each subject once, in the order first met, so no focus is compared twice.
    std::vector<Term> foci;
    for (const rdf::Triple& t : graph)
      if (std::find(foci.begin(), foci.end(), t.subject) == foci.end()) foci.push_back(t.subject);
    for (const char* form : {"select", "ask"}) {
      for (const rdf::Triple& t : graph.with_predicate(Term::iri(kSh + form))) {
        const std::string text(t.object.value());
        // $PATH stands for a property path that has to be put into the text first, which is not
        // done here.
        if (text.find("$PATH") != std::string::npos) continue;
        auto parsed = sparql::parse_query(prefixes + text);
        if (!parsed.ok()) continue;
        ++queries;
        // The node carrying the query text serves as the current shape. The evaluator and the plan
        // get the same values, so their answers stay comparable.
        const Prebound pre = {{"currentShape", t.subject},
                              {"shapesGraph", Term::iri("urn:x-shacl:shapes-graph")}};
        auto plan = lower(*parsed, d, pre);
        if (!plan.lowered()) {
          // A refusal always says why.
          EXPECT_FALSE(plan.reason.empty());
          continue;
        }
        ++lowered;
        SCOPED_TRACE(text);
        // Called with the very pre-bound list the plan was lowered with.
        expect_agreement(*parsed, *plan.plan, d, foci, pre);
      }
    }
  }
  RecordProperty("queries", queries);
  RecordProperty("lowered", lowered);
  // Eleven queries and six lowered ones are the least that pass; without these limits, a lowering
  // that refused everything would succeed.
  EXPECT_GT(queries, 10);
  EXPECT_GT(lowered, 5);
}

}  // namespace
}  // namespace vezuzo::shacl_sparql
