#pragma once
// Readers for Turtle, TriG, N-Triples and N-Quads (serd does the grammar; this
// layer adds the checks serd leaves out: escapes, IRI characters, resolution
// of relative IRIs, nesting depth). Every error fails the read and its text
// starts with the position, "line L, column C: ...". Blank-node labels of a
// document become fresh labels, drawn in document order, so two reads never
// share a blank node. A base that is not an absolute IRI is refused, not fatal.

#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/result.h"
#include "rdf/graph.h"
#include "rdf/quad.h"

namespace vezuzo::rdf {

enum class ReadSyntax { Turtle, NTriples, NQuads, TriG };

struct ReadOptions {
  std::optional<std::string> base;
  // When false, a quad in a named graph fails with "Named graphs are not allowed".
  bool allow_named_graphs = true;
};

class QuadSink {
 public:
  virtual ~QuadSink() = default;
  // An error returned here ends the read with that error.
  virtual base::Status on_quad(Quad&& quad) = 0;
  // The namespace arrives resolved against the base in force.
  virtual void on_prefix(std::string_view prefix, std::string_view namespace_iri) {
    (void)prefix;
    (void)namespace_iri;
  }
  // The base arrives resolved against the previous base.
  virtual void on_base(std::string_view base_iri) { (void)base_iri; }
};

// Nesting of collections, blank-node property lists and graph blocks beyond
// this fails the read.
inline constexpr std::size_t kMaxNestingDepth = 1000;
// Size of the buffer a file is read through.
inline constexpr std::size_t kReadBufferSize = 8192;

// Reads a whole document held in memory.
base::Status read_document(ReadSyntax syntax, std::string_view bytes, const ReadOptions& options,
                           QuadSink& sink);
// Reads an open file through a buffer of kReadBufferSize bytes; the caller
// keeps ownership of the file.
base::Status read_file(ReadSyntax syntax, std::FILE* file, const ReadOptions& options,
                       QuadSink& sink);

// Inserts default-graph triples into a graph (named-graph quads are dropped
// unless the read refuses them) and keeps the prefixes and the last base.
class GraphSink : public QuadSink {
 public:
  explicit GraphSink(Graph& graph) : graph_(graph) {}
  base::Status on_quad(Quad&& quad) override;
  void on_prefix(std::string_view prefix, std::string_view namespace_iri) override;
  void on_base(std::string_view base_iri) override { base_ = std::string(base_iri); }

  // Each prefix once, with its last namespace, in order of first declaration.
  const std::vector<std::pair<std::string, std::string>>& prefixes() const { return prefixes_; }
  const std::optional<std::string>& base() const { return base_; }

 private:
  Graph& graph_;
  std::vector<std::pair<std::string, std::string>> prefixes_;
  std::optional<std::string> base_;
};

}  // namespace vezuzo::rdf
