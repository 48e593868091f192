#pragma once
// Cursors over a frozen dataset's graphs. A TripleCursor chains a first
// layer's matches with a second layer's (the shared source layer), passing
// each second-layer triple through the view's visibility test. A QuadCursor
// tags triples with their graph: the default graph, one named graph, or every
// named graph in turn. Cursors borrow the dataset: they must not outlive it
// or see triples added.

#include <cstdint>
#include <optional>

#include "engine/dataset/layer_cursor.h"
#include "engine/dataset/term_id.h"

namespace vezuzo::dataset {

class FrozenDataset;
struct SourceView;

struct IdPattern {
  std::optional<TermId> subject;
  std::optional<TermId> predicate;
  std::optional<TermId> object;
};

// Which default-graph view a scan reads.
enum class GraphView : std::uint8_t {
  Data,  // the data graph: the visibility filter decides for source triples
  Quad,  // with union_with_source, every source triple as well
};

// Graph of a quad: none for the default graph.
struct IdQuad {
  std::optional<TermId> graph;
  IdTriple triple;
};

class TripleCursor {
 public:
  TripleCursor() = default;
  explicit TripleCursor(LayerCursor only) : first_(only) {}
  TripleCursor(LayerCursor session, LayerCursor source, const SourceView* view, GraphView kind)
      : first_(session), second_(source), view_(view), kind_(kind) {}

  bool next(IdTriple& out);
  std::uint64_t advance(std::uint64_t n);
  CursorBounds bounds() const;

 private:
  LayerCursor first_;
  LayerCursor second_;
  const SourceView* view_ = nullptr;
  GraphView kind_ = GraphView::Data;
  bool in_second_ = false;
};

class QuadCursor {
 public:
  QuadCursor() = default;
  static QuadCursor tagged(TripleCursor inner, std::optional<TermId> graph);
  static QuadCursor all_named(const FrozenDataset& dataset, const IdPattern& pattern);

  bool next(IdQuad& out);
  std::uint64_t advance(std::uint64_t n);
  CursorBounds bounds() const;

 private:
  TripleCursor inner_;
  std::optional<TermId> graph_;
  const FrozenDataset* dataset_ = nullptr;  // set while walking every named graph
  std::size_t next_graph_ = 0;
  IdPattern pattern_;
};

}  // namespace vezuzo::dataset
