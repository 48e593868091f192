#pragma once
// Readers for Turtle, TriG, N-Triples and N-Quads (serd does the grammar; this
// layer adds the checks serd leaves out: escapes, IRI characters, resolution
// of relative IRIs, nesting depth). Every error fails the read and its text
// starts with the position, "line L, column C: ...". Blank-node labels of a
// document become fresh labels, drawn in document order, so two reads never
// share a blank node. A base that is not an absolute IRI is refused, not fatal.
// GraphSink (rdf/graph_sink.h) collects a document into a Graph.

#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/result.h"
#include "rdf/graph.h"
#include "rdf/read/graph_sink.h"
#include "rdf/quad.h"
#include "rdf/read/quad_sink.h"
#include "rdf/read/read_syntax.h"

namespace vezuzo::rdf {

struct ReadOptions {
  std::optional<std::string> base;
  // When false, a quad in a named graph fails with "Named graphs are not allowed".
  bool allow_named_graphs = true;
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
// keeps ownership of the file. Everything runs on the caller's thread.
base::Status read_file(ReadSyntax syntax, std::FILE* file, const ReadOptions& options,
                       QuadSink& sink);

}  // namespace vezuzo::rdf
