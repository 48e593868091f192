#pragma once
// Readers for Turtle, TriG, N-Triples and N-Quads (serd does the grammar; this
// layer adds the checks serd leaves out: escapes, IRI characters, resolution
// of relative IRIs, nesting depth). Every error fails the read and its text
// starts with the position, "line L, column C: ...". Blank-node labels of a
// document become fresh labels, drawn in document order, so two reads never
// share a blank node. A base that is not an absolute IRI is refused, not fatal.
// Running out of memory throws std::bad_alloc (serd's own allocations are
// guarded: see reader.cpp), and an exception from the sink comes out as
// thrown; serd is stopped and freed first either way.
// GraphSink (rdf/graph_sink.h) collects a document into a Graph.

#include <cstdio>
#include <functional>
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
#include "rdf/term.h"

namespace vezuzo::rdf {

struct ReadOptions {
  std::optional<std::string> base;
  // When false, a quad in a named graph fails with "Named graphs are not allowed".
  bool allow_named_graphs = true;
  // Where the labels the document wrote for its blank nodes go, each with
  // its node (a caller's document whose nodes are named as it named them);
  // none are kept when null. A failed read takes back what it added. The
  // RDF/XML reader keeps none: raptor's made-up labels look like written ones.
  WrittenLabels* kept_labels = nullptr;
};

// Nesting of collections, blank-node property lists and graph blocks beyond
// this fails the read.
inline constexpr std::size_t kMaxNestingDepth = 1000;
// Size of the buffer a file is read through.
inline constexpr std::size_t kReadBufferSize = 8192;

// Reads a whole document held in memory.
base::Status read_document(ReadSyntax syntax, std::string_view bytes, const ReadOptions& options,
                           QuadSink& sink);
// A document's bytes in pieces: puts up to `size` bytes in `out` and gives
// how many, fewer only at the end. A failure ends the read.
using ReadBytes = std::function<base::Result<std::size_t>(char* out, std::size_t size)>;
// The bytes of an open file; a failure's text is the system's.
ReadBytes file_bytes(std::FILE* file);

// Reads a document in pieces of kReadBufferSize bytes; a failure of `read`
// ends the read with "read error: {its text}". Everything runs on the
// caller's thread.
base::Status read_stream(ReadSyntax syntax, const ReadBytes& read, const ReadOptions& options,
                         QuadSink& sink);
// The same over an open file; the caller keeps ownership of the file.
base::Status read_file(ReadSyntax syntax, std::FILE* file, const ReadOptions& options,
                       QuadSink& sink);

}  // namespace vezuzo::rdf
