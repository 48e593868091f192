#pragma once
// Reading the conformance suites' test files in place: each file is a
// manifest whose entries name a shapes graph and a data graph (often the
// file itself) and the expected result. The runners share the reading; what
// they check is their own.

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "parse/lower/reading.h"
#include "parse/rdf_loader.h"

namespace vezuzo::testing::suite {

namespace fs = std::filesystem;

inline constexpr std::string_view kMf = "http://www.w3.org/2001/sw/DataAccess/tests/test-manifest#";
inline constexpr std::string_view kSht = "http://www.w3.org/ns/shacl-test#";
inline constexpr std::string_view kSh = "http://www.w3.org/ns/shacl#";

inline rdf::Term iri(std::string_view ns, std::string_view local) {
  return rdf::Term::iri(std::string(ns) + std::string(local));
}

inline std::string file_iri(const fs::path& path) { return "file://" + path.string(); }

// The file a file IRI names.
inline fs::path path_of(const rdf::Term& file) { return fs::path(std::string(file.value().substr(7))); }

// A test file read as Turtle with its own IRI as base; on a parse error,
// none, with the message in `error` when given.
inline std::optional<parse::ParsedRdf> load_test_file(const fs::path& path, std::string* error = nullptr) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  auto parsed = parse::parse_turtle(bytes.str(), file_iri(path));
  if (!parsed.ok()) {
    if (error) *error = parsed.error().message;
    return std::nullopt;
  }
  return std::move(parsed).value();
}

// Every test file under root, manifests aside, sorted: a walk rather than
// the manifests' includes, which leave out one SPARQL component test.
inline std::vector<fs::path> test_files(const fs::path& root) {
  std::vector<fs::path> files;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    const fs::path& path = entry.path();
    if (entry.is_regular_file() && path.extension() == ".ttl" && path.filename() != "manifest.ttl") {
      files.push_back(path);
    }
  }
  std::sort(files.begin(), files.end());
  return files;
}

// The entries of the file's manifest, in order.
inline std::vector<rdf::Term> manifest_entries(const parse::ParsedRdf& doc, const fs::path& file) {
  std::vector<rdf::Term> entries;
  rdf::Term manifest = rdf::Term::iri(file_iri(file));
  for (const rdf::Term& list : parse::lower::object_list(doc, manifest, iri(kMf, "entries"))) {
    for (rdf::Term& entry : parse::lower::read_rdf_list(doc, list)) entries.push_back(std::move(entry));
  }
  return entries;
}

// The shapes and data graphs an entry's action names, each read from its
// file (a graph in the manifest's own file is the manifest); none when the
// action names no shapes or no data graph. A graph that does not load is
// left empty.
struct EntryGraphs {
  std::optional<parse::ParsedRdf> shapes;
  std::optional<parse::ParsedRdf> data;
};

inline std::optional<EntryGraphs> entry_graphs(const parse::ParsedRdf& manifest, const rdf::Term& entry,
                                               const fs::path& file) {
  auto action = parse::lower::single_object(manifest, entry, iri(kMf, "action"));
  if (!action) return std::nullopt;
  auto shapes = parse::lower::single_object(manifest, *action, iri(kSht, "shapesGraph"));
  auto data = parse::lower::single_object(manifest, *action, iri(kSht, "dataGraph"));
  if (!shapes || !data) return std::nullopt;
  auto doc_of = [&](const rdf::Term& t) {
    return path_of(t) == file ? std::optional<parse::ParsedRdf>(manifest) : load_test_file(path_of(t));
  };
  return EntryGraphs{doc_of(*shapes), doc_of(*data)};
}

// Whether the entry is a validation test: an action naming a shapes graph.
inline bool names_shapes_graph(const parse::ParsedRdf& doc, const rdf::Term& entry) {
  auto action = parse::lower::single_object(doc, entry, iri(kMf, "action"));
  return action && parse::lower::single_object(doc, *action, iri(kSht, "shapesGraph"));
}

}  // namespace vezuzo::testing::suite
