// The W3C SPARQL 1.0 and 1.1 query suites run from their manifests: positive
// syntax tests and every query of an evaluation test must parse, negative
// syntax tests must be refused, and each parsed query must come back equal
// after writing it out and parsing the text again without base or prefixes.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>

#include "rdf/graph.h"
#include "rdf/read/reader.h"
#include "sparql/parser/query_parser.h"
#include "sparql/writer/query_writer.h"
#include "support/testsuites.h"

namespace vezuzo::sparql {
namespace {

// Namespace prefixes; a local name is appended to form a full IRI, so each must keep its trailing
// "#".
const std::string kMf = "http://www.w3.org/2001/sw/DataAccess/tests/test-manifest#";
const std::string kQt = "http://www.w3.org/2001/sw/DataAccess/tests/test-query#";
const std::string kRdf = "http://www.w3.org/1999/02/22-rdf-syntax-ns#";

// Binary mode keeps line endings as they are on disk. A file that can't be opened raises no error
// here: the result is an empty string.
std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Walks an RDF collection from its head node, collecting rdf:first values and following rdf:rest.
// A null node or rdf:nil gives an empty result, and a cell without rdf:first is skipped while the
// walk goes on.
std::vector<rdf::Term> list_items(const rdf::Graph& g, rdf::Term node) {
  std::vector<rdf::Term> items;
  rdf::Term nil = rdf::Term::iri(kRdf + "nil");
  // The size bound ends the walk when rdf:rest links lead values round in a circle.
  while (!node.is_null() && node != nil && items.size() < 100000) {
    rdf::Term first = g.object(node, rdf::Term::iri(kRdf + "first"));
    if (!first.is_null()) items.push_back(first);
    node = g.object(node, rdf::Term::iri(kRdf + "rest"));
  }
  return items;
}

std::string file_path(const rdf::Term& iri) {
  std::string_view v = iri.value();
  if (v.substr(0, 7) == "file://") v.remove_prefix(7);
  return std::string(v);
}

// Counts for one manifest alone; the manifests it includes get their own.
struct Tally {
  int passed = 0;
  int failed = 0;
  std::vector<std::string> failures;
};

enum class Expect { Accept, Refuse };

void run_query_test(const std::string& path, Expect expect, Tally& tally) {
  std::string text = read_file(path);
  ParseOptions options;
  // Relative IRIs in the query resolve against the query's own location.
  options.base_iri = "file://" + path;
  auto parsed = parse_query(text, options);
  // Returns void so that callers can record a failure and leave in one statement.
  auto fail = [&](std::string why) {
    ++tally.failed;
    tally.failures.push_back(path + ": " + why);
  };
  if (expect == Expect::Refuse) {
    if (parsed.ok()) return fail("accepted a query that must be refused");
    ++tally.passed;
    return;
  }
  if (!parsed.ok()) return fail("refused: " + parsed.error().message);
  std::string written = write_query(*parsed);
  // No options are passed, so the written text has to carry all it needs: a relative IRI or
  // prefixed name left in it would fail here or in the comparison below.
  auto again = parse_query(written);
  if (!again.ok()) return fail("written text does not parse: " + again.error().message + "\n" + written);
  if (!(*again == *parsed)) return fail("written text parses to another query:\n" + written);
  ++tally.passed;
}

// Included manifests append their results before this one does, so the list runs from the
// innermost outwards.
void run_manifest(const std::string& path, std::vector<std::pair<std::string, Tally>>& results,
                  int depth = 0) {
  rdf::Graph g;
  rdf::GraphSink sink(g);
  rdf::ReadOptions options;
  options.base = "file://" + path;
  std::string bytes = read_file(path);
  auto status = rdf::read_document(rdf::ReadSyntax::Turtle, bytes, options, sink);
  Tally tally;
  if (!status.ok()) {
    // Counted as one failure, so the entry passes the non-empty check that the normal path makes
    // and reaches the report.
    tally.failed = 1;
    tally.failures.push_back(path + ": manifest unreadable: " + status.error().message);
    results.emplace_back(path, std::move(tally));
    return;
  }
  rdf::Term manifest = rdf::Term::iri("file://" + path);
  for (const auto& t : g.with_predicate(rdf::Term::iri(kMf + "include"))) {
    // The top manifest has depth 0, so includes are followed down to depth 4; this also ends
    // manifests that include each other.
    for (const auto& inc : list_items(g, t.object))
      if (depth < 4) run_manifest(file_path(inc), results, depth + 1);
  }
  for (const auto& t : g.with_predicate(rdf::Term::iri(kMf + "entries"))) {
    for (const auto& entry : list_items(g, t.object)) {
      rdf::Term type = g.object(entry, rdf::Term::iri(kRdf + "type"));
      rdf::Term action = g.object(entry, rdf::Term::iri(kMf + "action"));
      // Entries lacking either property, like those of a type not named below, count as neither
      // passed nor failed.
      if (type.is_null() || action.is_null()) continue;
      std::string_view kind = type.value();
      if (kind == kMf + "PositiveSyntaxTest" || kind == kMf + "PositiveSyntaxTest11") {
        run_query_test(file_path(action), Expect::Accept, tally);
      } else if (kind == kMf + "NegativeSyntaxTest" || kind == kMf + "NegativeSyntaxTest11") {
        run_query_test(file_path(action), Expect::Refuse, tally);
      } else if (kind == kMf + "QueryEvaluationTest" || kind == kMf + "CSVResultFormatTest") {
        // Here the action is a node that links to the query through qt:query, whereas in syntax
        // tests it is the query file itself.
        rdf::Term query = g.object(action, rdf::Term::iri(kQt + "query"));
        if (!query.is_null()) run_query_test(file_path(query), Expect::Accept, tally);
      }
    }
  }
  // A manifest that only includes others adds no line to the report.
  if (tally.passed + tally.failed > 0) results.emplace_back(path, std::move(tally));
}

TEST(SparqlSyntaxSuite, ParsesRefusesAndRoundTripsEveryQuery) {
  VZ_REQUIRE_TESTSUITES(root);
  std::vector<std::pair<std::string, Tally>> results;
  for (const char* top : {"sparql10/manifest.ttl", "sparql11/manifest.ttl"}) {
    std::string path = root + "/" + top;
    if (!std::filesystem::exists(path)) {
      ADD_FAILURE() << "missing manifest " << path;
      // The other suite still runs, though the test already counts as failed.
      continue;
    }
    run_manifest(path, results);
  }
  int total_passed = 0, total_failed = 0;
  for (const auto& [manifest, tally] : results) {
    std::string name = std::filesystem::relative(manifest, root).string();
    std::cout << name << ": " << tally.passed << " passed, " << tally.failed << " failed\n";
    total_passed += tally.passed;
    total_failed += tally.failed;
    // ADD_FAILURE doesn't stop the test, so one run reports every failing query.
    for (const auto& f : tally.failures) ADD_FAILURE() << f;
  }
  std::cout << "total: " << total_passed << " passed, " << total_failed << " failed\n";
  // Without this, manifests that yield no tests would let the run succeed.
  EXPECT_GT(total_passed, 0);
}

}  // namespace
}  // namespace vezuzo::sparql
