// Runs the W3C RDF syntax manifests: positive and negative syntax tests, and
// evaluation tests compared with the expected N-Triples / N-Quads up to
// blank-node renaming. Each evaluation graph is also written as N-Triples and
// as Turtle and read back. Prints "<suite>: N passed, M failed" per suite.

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "rdf/isomorphism.h"
#include "rdf/write/ntriples_writer.h"
#include "rdf/read/rdfxml_reader.h"
#include "rdf/read/reader.h"
#include "rdf/write/turtle_writer.h"
#include "support/testsuites.h"

namespace vezuzo::rdf {
namespace {

const std::string kRdf = std::string(kRdfNs);
const std::string kMf = "http://www.w3.org/2001/sw/DataAccess/tests/test-manifest#";
const std::string kRdft = "http://www.w3.org/ns/rdftest#";

enum class Format { Turtle, TriG, NTriples, NQuads, Xml };

std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Quads of a dataset as a graph: each quad becomes a blank node with four
// arcs, so dataset equality up to blank renaming is graph isomorphism.
class DatasetSink : public QuadSink {
 public:
  // Fills both graphs at once: reified holds quads of every graph for comparing datasets,
  // default_graph only the plain triples for the round trip.
  base::Status on_quad(Quad&& q) override {
    if (q.in_default_graph()) default_graph.insert(q.triple());
    // A fresh node keeps the four arcs of one quad together and apart from those of other quads.
    Term node = Term::fresh_blank();
    auto arc = [&](const char* name, const Term& value) {
      reified.insert(node, Term::iri(std::string("urn:quad:") + name), value);
    };
    arc("s", q.subject);
    arc("p", q.predicate);
    arc("o", q.object);
    // A quad without a graph gets a marker IRI, so it still has four arcs and cannot match the
    // same triple in a named graph.
    arc("g", q.graph.is_null() ? Term::iri("urn:quad:default") : q.graph);
    return {};
  }
  Graph default_graph;
  Graph reified;
};

// RDF/XML is read from memory, the other formats through an open FILE*, so this suite also
// exercises read_file.
base::Status read_path(Format format, const std::string& path, const std::string& base,
                       DatasetSink& sink) {
  ReadOptions options;
  options.base = base;
  if (format == Format::Xml) return read_rdfxml(slurp(path), options, sink);
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) return base::fail("cannot open " + path);
  ReadSyntax syntax = format == Format::Turtle   ? ReadSyntax::Turtle
                      : format == Format::TriG   ? ReadSyntax::TriG
                      : format == Format::NTriples ? ReadSyntax::NTriples
                                                   : ReadSyntax::NQuads;
  base::Status st = read_file(syntax, file, options, sink);
  // The status is already held in st, so the file is closed whether the read succeeded or not.
  std::fclose(file);
  return st;
}

struct Entry {
  std::string name, type, action, result;
};

// Reads the manifest under its file IRI, so relative names in it resolve below dir and can be cut
// back to file names. test_base is an output: the base the manifest declares, or empty when it
// declares none.
std::vector<Entry> read_manifest(const std::string& dir, std::string& test_base) {
  std::string manifest_iri = "file://" + dir + "/manifest.ttl";
  Graph g;
  GraphSink sink(g);
  ReadOptions options;
  options.base = manifest_iri;
  base::Status st = read_document(ReadSyntax::Turtle, slurp(dir + "/manifest.ttl"), options, sink);
  // EXPECT and not ASSERT, because the fatal form needs a function returning void. After a failed
  // read the walk goes on with whatever triples arrived.
  EXPECT_TRUE(st.ok()) << (st.ok() ? "" : st.error().message);
  Term manifest = Term::iri(manifest_iri);
  Term base_iri = g.object(manifest, Term::iri(kMf + "assumedTestBase"));
  test_base = base_iri.is_null() ? "" : std::string(base_iri.value());
  std::string dir_prefix = "file://" + dir + "/";
  auto local = [&](const Term& t) {
    std::string v(t.value());
    return v.starts_with(dir_prefix) ? v.substr(dir_prefix.size()) : v;
  };
  std::vector<Entry> entries;
  Term list = g.object(manifest, Term::iri(kMf + "entries"));
  Term nil = Term::iri(kRdf + "nil");
  // The null check also ends the walk when the manifest has no entries or a list cell lacks its
  // rest.
  while (!list.is_null() && list != nil) {
    Term test = g.object(list, Term::iri(kRdf + "first"));
    Entry e;
    e.name = std::string(g.object(test, Term::iri(kMf + "name")).value());
    e.type = std::string(g.object(test, Term::iri(kRdf + "type")).value());
    e.action = local(g.object(test, Term::iri(kMf + "action")));
    Term result = g.object(test, Term::iri(kMf + "result"));
    // Tests without an expected result leave this empty; run_entry uses it for evaluation tests
    // only.
    if (!result.is_null()) e.result = local(result);
    entries.push_back(std::move(e));
    list = g.object(list, Term::iri(kRdf + "rest"));
  }
  return entries;
}

// Empty when the round trip holds, else what went wrong.
std::string round_trip(const Graph& graph) {
  Graph from_nt, from_ttl;
  GraphSink nt_sink(from_nt), ttl_sink(from_ttl);
  // No base is given for reading back, here or for Turtle below, so the written text has to stand
  // on its own.
  base::Status st = read_document(ReadSyntax::NTriples, write_ntriples(graph), {}, nt_sink);
  if (!st.ok()) return "N-Triples output does not read back: " + st.error().message;
  if (!isomorphic(graph, from_nt)) return "N-Triples round trip differs";
  std::string turtle = write_turtle(graph, {{"rdf", kRdf}, {"ex", "http://example.org/"}});
  st = read_document(ReadSyntax::Turtle, turtle, {}, ttl_sink);
  if (!st.ok()) return "Turtle output does not read back: " + st.error().message + "\n" + turtle;
  if (!isomorphic(graph, from_ttl)) return "Turtle round trip differs\n" + turtle;
  return {};
}

// Returns an empty string when the entry passes, else the reason it failed.
std::string run_entry(Format format, const std::string& dir, const std::string& base,
                      const Entry& e) {
  std::string path = dir + "/" + e.action;
  std::string doc_base = base + e.action;
  DatasetSink sink;
  base::Status st = read_path(format, path, doc_base, sink);
  // Keeps the part after "#", such as "TestTurtleNegativeSyntax". Matching only its ending lets
  // one function serve the test types of every format.
  std::string kind = e.type.substr(e.type.find('#') + 1);
  // Has to come before the "Eval" check, because "NegativeEval" ends with "Eval" too.
  if (kind.ends_with("NegativeSyntax") || kind.ends_with("NegativeEval")) {
    return st.ok() ? "accepted a bad document" : "";
  }
  if (!st.ok()) return "rejected: " + st.error().message;
  // Positive syntax tests are done once the document is accepted.
  if (!kind.ends_with("Eval")) return {};
  DatasetSink expected;
  std::string result_path = dir + "/" + e.result;
  Format result_format = e.result.ends_with(".nq") ? Format::NQuads : Format::NTriples;
  st = read_path(result_format, result_path, base + e.result, expected);
  if (!st.ok()) return "expected result unreadable: " + st.error().message;
  // Compares the reified quads, so graph names count as well as triples.
  if (!isomorphic(sink.reified, expected.reified)) return "graph differs from expected result";
  // Only the default graph makes the round trip, as N-Triples and Turtle have no named graphs.
  return round_trip(sink.default_graph);
}

void run_suite(const char* folder, const char* label, Format format) {
  VZ_REQUIRE_TESTSUITES(root);
  std::string dir = root + "/rdf-syntax/" + folder;
  if (!std::filesystem::exists(dir + "/manifest.ttl")) FAIL() << "suite folder absent: " << dir;
  std::string base;
  std::vector<Entry> entries = read_manifest(dir, base);
  // Used when the manifest declares no base; the folder name completes it, "turtle" giving a path
  // that ends in "rdf-turtle/".
  if (base.empty()) base = std::string("https://w3c.github.io/rdf-tests/rdf/rdf11/rdf-") + folder + "/";
  int passed = 0, failed = 0;
  for (const Entry& e : entries) {
    std::string problem = run_entry(format, dir, base, e);
    if (problem.empty()) {
      ++passed;
    } else {
      ++failed;
      // Not fatal, so one bad entry does not hide the ones after it.
      ADD_FAILURE() << label << " " << e.name << " (" << e.action << "): " << problem;
    }
  }
  std::cout << label << ": " << passed << " passed, " << failed << " failed" << std::endl;
  // An unreadable or empty manifest gives no entries and so no failures; this keeps such a run
  // from passing.
  EXPECT_GT(passed, 0);
}

TEST(RdfSyntaxSuite, Turtle) { run_suite("turtle", "turtle", Format::Turtle); }
TEST(RdfSyntaxSuite, TriG) { run_suite("trig", "trig", Format::TriG); }
TEST(RdfSyntaxSuite, NTriples) { run_suite("n-triples", "n-triples", Format::NTriples); }
TEST(RdfSyntaxSuite, NQuads) { run_suite("n-quads", "n-quads", Format::NQuads); }
TEST(RdfSyntaxSuite, Xml) { run_suite("xml", "xml", Format::Xml); }

}  // namespace
}  // namespace vezuzo::rdf
