// The W3C SPARQL 1.0 and 1.1 query evaluation tests, run from their manifests
// against the dataset make_suite_store builds (the in-memory store here).
// Prints "<manifest>: N passed, M failed" per manifest; fails on any failure
// not listed in known_failures.txt.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iostream>
#include <set>

#include "rdf/graph.h"
#include "rdf/isomorphism.h"
#include "sparql/eval/evaluator.h"
#include "sparql/eval/suite/expected_results.h"
#include "sparql/eval/suite/result_compare.h"
#include "sparql/eval/suite/suite_store.h"
#include "sparql/parser/query_parser.h"
#include "support/testsuites.h"

namespace vezuzo::sparql::suite {
namespace {

constexpr std::string_view kMf = "http://www.w3.org/2001/sw/DataAccess/tests/test-manifest#";
constexpr std::string_view kQt = "http://www.w3.org/2001/sw/DataAccess/tests/test-query#";
constexpr std::string_view kRdf = "http://www.w3.org/1999/02/22-rdf-syntax-ns#";
constexpr std::string_view kRdfs = "http://www.w3.org/2000/01/rdf-schema#";
constexpr std::string_view kDawgt = "http://www.w3.org/2001/sw/DataAccess/tests/test-dawg#";

rdf::Term iri(std::string_view ns, std::string_view local) {
  return rdf::Term::iri(std::string(ns) + std::string(local));
}

std::string file_iri(const std::string& path) { return "file://" + path; }
std::string path_of(std::string_view iri) {
  return iri.starts_with("file://") ? std::string(iri.substr(7)) : std::string(iri);
}

// Returns the object of the first match, or a null term if there is none. The null term passed to
// match leaves the object position open.
rdf::Term object(const rdf::Graph& g, const rdf::Term& s, const rdf::Term& p) {
  for (const auto& t : g.match(s, p, rdf::Term())) return t.object;
  return rdf::Term();
}

std::vector<rdf::Term> objects(const rdf::Graph& g, const rdf::Term& s, const rdf::Term& p) {
  std::vector<rdf::Term> out;
  for (const auto& t : g.match(s, p, rdf::Term())) out.push_back(t.object);
  return out;
}

// Follows an RDF collection from node to node through rdf:rest, gathering each rdf:first in order.
// A node without rdf:first adds no item, but the walk continues.
std::vector<rdf::Term> list(const rdf::Graph& g, rdf::Term node) {
  std::vector<rdf::Term> out;
  std::set<rdf::Term> seen;
  rdf::Term nil = iri(kRdf, "nil");
  // Stops at rdf:nil, at a missing rdf:rest, or at a node already seen, so a list that loops back
  // on itself still ends.
  while (!node.is_null() && node != nil && seen.insert(node).second) {
    rdf::Term first = object(g, node, iri(kRdf, "first"));
    if (!first.is_null()) out.push_back(first);
    node = object(g, node, iri(kRdf, "rest"));
  }
  return out;
}

// Tells whether the query's own result is sorted, by looking down through the wrappers that can
// sit above an OrderBy. Any other pattern node ends the search, so an ORDER BY inside, say, one
// branch of a union does not count.
bool orders(const GraphPattern& pattern) {
  const GraphPattern* p = &pattern;
  while (true) {
    if (p->is<OrderBy>()) return true;
    if (auto* s = p->get_if<Slice>()) p = s->inner.get();
    else if (auto* d = p->get_if<Distinct>()) p = d->inner.get();
    else if (auto* r = p->get_if<Reduced>()) p = r->inner.get();
    else if (auto* pr = p->get_if<Project>()) p = pr->inner.get();
    else return false;
  }
}

struct TestOutcome {
  bool passed = false;
  std::string reason;
};

// A null graph name loads into the default graph.
base::Status load_into(SuiteGraphs& graphs, const std::string& path, const rdf::Term& graph) {
  // The file is parsed into its own graph first, so one that fails to load adds no triples to the
  // target. Loading several files into one target merges them.
  rdf::Graph g;
  VZ_TRY(load_graph(path, file_iri(path), g));
  rdf::Graph& target = graph.is_null() ? graphs.default_graph : graphs.named_graph(graph);
  for (const auto& t : g) target.insert(t);
  return {};
}

// Runs one manifest entry: parses the query, loads its graphs, executes it and compares the
// outcome with the expected file. Problems that it detects on the way become a failed outcome
// whose reason usually starts with the stage, such as "parse: " or "data: ".
TestOutcome run_test(const rdf::Graph& manifest, const rdf::Term& entry) {
  rdf::Term action = object(manifest, entry, iri(kMf, "action"));
  rdf::Term result = object(manifest, entry, iri(kMf, "result"));
  std::string query_path = path_of(object(manifest, action, iri(kQt, "query")).value());
  auto text = read_text_file(query_path);
  if (!text.ok()) return {false, text.error().message};
  ParseOptions options;
  options.base_iri = file_iri(query_path);
  auto query = parse_query(*text, options);
  if (!query.ok()) return {false, "parse: " + query.error().message};

  SuiteGraphs graphs;
  for (const auto& d : objects(manifest, action, iri(kQt, "data"))) {
    auto st = load_into(graphs, path_of(d.value()), rdf::Term());
    if (!st.ok()) return {false, "data: " + st.error().message};
  }
  for (const auto& g : objects(manifest, action, iri(kQt, "graphData"))) {
    rdf::Term file = g, name = g;
    // A blank node names the file through qt:graph and the graph through rdfs:label. Otherwise the
    // one IRI serves as both.
    if (g.is_blank()) {
      file = object(manifest, g, iri(kQt, "graph"));
      name = rdf::Term::iri(object(manifest, g, iri(kRdfs, "label")).value());
    }
    auto st = load_into(graphs, path_of(file.value()), name);
    if (!st.ok()) return {false, "graph data: " + st.error().message};
  }
  // Graphs from both clauses are stored as named graphs under their own IRI, even those from FROM.
  // IRIs that are not existing local files are passed over.
  if (query->dataset) {
    // The harness supplies FROM / FROM NAMED graphs; the evaluator only looks them up.
    for (const auto* names : {&query->dataset->default_graphs, &query->dataset->named_graphs})
      for (const auto& g : *names)
        if (g.value().starts_with("file://") && std::filesystem::exists(path_of(g.value())))
          (void)load_into(graphs, path_of(g.value()), g);
  }
  // The sort flag and the form must be read now, because the query is moved into prepare just
  // below.
  const bool ordered = orders(query->pattern);
  const QueryForm form = query->form;
  auto prepared = PreparedQuery::prepare(std::move(*query));
  if (!prepared.ok()) return {false, prepared.error().message};
  std::unique_ptr<EvalDataset> store = make_suite_store(graphs);
  auto results = prepared->execute(*store);
  if (!results.ok()) return {false, "run: " + results.error().message};

  std::string expected_path = path_of(result.value());
  // These forms yield triples, which are compared by isomorphism because blank node labels may
  // differ between two equal graphs.
  if (form == QueryForm::Construct || form == QueryForm::Describe) {
    rdf::Graph expected, actual;
    auto st = load_graph(expected_path, file_iri(expected_path), expected);
    if (!st.ok()) return {false, "expected: " + st.error().message};
    while (true) {
      auto t = results->next_triple();
      if (!t.ok()) return {false, t.error().message};
      if (!*t) break;
      actual.insert(**t);
    }
    if (rdf::isomorphic(expected, actual)) return {true, ""};
    return {false, "graphs differ (" + std::to_string(expected.size()) + " expected, " +
                       std::to_string(actual.size()) + " got)"};
  }
  // SELECT and ASK results share one table type, so a single comparison serves both.
  ResultTable actual;
  if (results->kind() == ResultKind::Boolean) {
    actual.is_boolean = true;
    actual.boolean = results->boolean();
  } else {
    for (const auto& v : results->variables()) actual.variables.push_back(v.name);
    while (true) {
      auto s = results->next_solution();
      if (!s.ok()) return {false, s.error().message};
      if (!*s) break;
      std::vector<rdf::Term> row;
      // An unbound variable becomes a null term, which keeps each value in the column of its
      // variable.
      for (auto& v : **s) row.push_back(v ? *v : rdf::Term());
      actual.rows.push_back(std::move(row));
    }
  }
  // Starts out as an error, so a file extension that no branch below handles is reported as an
  // unknown format.
  base::Result<ResultTable> expected = base::fail("unknown result format " + expected_path);
  if (expected_path.ends_with(".srx")) expected = read_srx(*read_text_file(expected_path));
  else if (expected_path.ends_with(".srj")) expected = read_srj(*read_text_file(expected_path));
  else if (expected_path.ends_with(".tsv")) expected = read_tsv(*read_text_file(expected_path));
  else if (expected_path.ends_with(".csv")) expected = read_csv(*read_text_file(expected_path));
  else if (expected_path.ends_with(".ttl") || expected_path.ends_with(".rdf")) {
    rdf::Graph g;
    auto st = load_graph(expected_path, file_iri(expected_path), g);
    if (!st.ok()) return {false, "expected: " + st.error().message};
    // Here the Turtle or RDF/XML file describes a table of solutions as triples, unlike the graph
    // forms above, where the triples are the result itself.
    expected = read_rdf_result_set(g);
  }
  if (!expected.ok()) return {false, "expected: " + expected.error().message};
  // Row order counts if either the query sorts its result or the expected file says so. An empty
  // reason means the tables match.
  std::string reason = compare_tables(*expected, actual, ordered || expected->ordered);
  return {reason.empty(), reason};
}

// Totals across all manifests; unexpected holds the ids of failed tests that are not on the known
// list.
struct Tally {
  int passed = 0, failed = 0;
  std::vector<std::string> unexpected;
};

// Runs a manifest and, by recursion, those it includes. The visited set and the tally are shared
// by the whole run, while the local counters cover only this manifest's own entries.
void run_manifest(const std::string& path, const std::string& root, const std::set<std::string>& known,
                  std::set<std::string>& visited, Tally& total) {
  // A manifest reached twice under the same path runs once, which also ends include cycles.
  if (!visited.insert(path).second) return;
  rdf::Graph manifest;
  auto st = load_graph(path, file_iri(path), manifest);
  if (!st.ok()) {
    std::cout << path << ": unreadable: " << st.error().message << "\n";
    ++total.failed;
    return;
  }
  rdf::Term self = rdf::Term::iri(file_iri(path));
  // Included manifests run first, so their summary lines are printed before this one's.
  for (const auto& inc : objects(manifest, self, iri(kMf, "include")))
    for (const auto& m : list(manifest, inc)) run_manifest(path_of(m.value()), root, known, visited, total);
  int passed = 0, failed = 0;
  for (const auto& e : objects(manifest, self, iri(kMf, "entries"))) {
    for (const auto& entry : list(manifest, e)) {
      rdf::Term type = object(manifest, entry, iri(kRdf, "type"));
      // Entries of other types are skipped and enter neither count.
      if (type != iri(kMf, "QueryEvaluationTest") && type != iri(kMf, "CSVResultFormatTest")) continue;
      // An entry without an approval gives a null term here, which is not equal to Withdrawn, so
      // it still runs.
      if (object(manifest, entry, iri(kDawgt, "approval")) == iri(kDawgt, "Withdrawn")) continue;
      std::string name = std::string(object(manifest, entry, iri(kMf, "name")).value());
      // The id is the manifest's path below root plus the test name: a test t in
      // root/sparql11/manifest.ttl becomes "sparql11/manifest.ttl#t". Entries in
      // known_failures.txt must use this form.
      std::string id = std::filesystem::relative(path, root).string() + "#" + name;
      TestOutcome outcome = run_test(manifest, entry);
      if (outcome.passed) {
        ++passed;
        continue;
      }
      ++failed;
      bool expected_failure = known.count(id) > 0;
      std::cout << "  " << (expected_failure ? "known " : "") << "FAIL " << id << ": " << outcome.reason << "\n";
      if (!expected_failure) total.unexpected.push_back(id);
    }
  }
  // A manifest that only includes others has no results of its own and prints no summary.
  if (passed + failed > 0)
    std::cout << std::filesystem::relative(path, root).string() << ": " << passed << " passed, "
              << failed << " failed\n";
  total.passed += passed;
  total.failed += failed;
}

// Reads one id per line, skipping blank lines and lines starting with #. If the file cannot be
// opened the set is empty, so any failing test counts as unexpected.
std::set<std::string> known_failures() {
  std::set<std::string> out;
  std::ifstream in(std::string(VEZUZO_EVAL_SUITE_DIR) + "/known_failures.txt");
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    // Text after the first space is dropped, which leaves room for a note. With no space, find
    // returns npos and substr keeps the whole line.
    out.insert(line.substr(0, line.find(' ')));
  }
  return out;
}

TEST(SparqlEvalSuite, QueryEvaluationTestsPass) {
  // The macro declares root, the directory that the manifest paths below start from.
  VZ_REQUIRE_TESTSUITES(root);
  std::set<std::string> known = known_failures();
  std::set<std::string> visited;
  Tally total;
  for (const char* top : {"sparql10/manifest-evaluation.ttl", "sparql10/extended-manifest-evaluation.ttl",
                          "sparql11/manifest.ttl", "sparql11/json-res/manifest.ttl",
                          "sparql11/csv-tsv-res/manifest.ttl"}) {
    // weakly_canonical accepts paths that do not exist, so the existence check can follow it. Root
    // is resolved the same way, which keeps symlinks and ".." out of the relative ids.
    std::string path = std::filesystem::weakly_canonical(root + "/" + top).string();
    if (std::filesystem::exists(path)) run_manifest(path, std::filesystem::weakly_canonical(root).string(), known, visited, total);
  }
  std::cout << "query evaluation tests in all manifests: " << total.passed << " passed, "
            << total.failed << " failing (" << total.failed - total.unexpected.size()
            << " of them known)\n";
  // Absent manifests are skipped without an error, so a run that found none would have no
  // unexpected failures; this check makes it fail.
  EXPECT_GT(total.passed, 0);
  EXPECT_TRUE(total.unexpected.empty()) << total.unexpected.size() << " unexpected failures, first: "
                                        << (total.unexpected.empty() ? "" : total.unexpected[0]);
}

}  // namespace
}  // namespace vezuzo::sparql::suite
