/*
 * Walks triples across two chained layers, and quads across one graph or each named graph in turn.
 * Movement is one way: a finished layer or graph is left behind and not revisited.
 */
#include "engine/dataset/dataset_cursor.h"

#include "engine/dataset/frozen_dataset.h"

namespace vezuzo::dataset {

bool TripleCursor::next(IdTriple& out) {
  if (!in_second_) {
    if (first_.next(out)) return true;
    in_second_ = true;
    first_ = LayerCursor();
  }
  while (second_.next(out)) {
    if (!view_ || source_triple_visible(*view_, out, kind_)) return true;
  }
  return false;
}

std::uint64_t TripleCursor::advance(std::uint64_t n) {
  std::uint64_t passed = 0;
  if (!in_second_) {
    passed = first_.advance(n);
    // The first layer can skip in bulk, but the second is stepped through next because hidden
    // triples must not count. With n = 5 and 3 triples left in the first layer, 2 more visible
    // ones are passed.
    if (passed == n) return passed;
    in_second_ = true;
    first_ = LayerCursor();
  }
  IdTriple ignored;
  while (passed < n && next(ignored)) ++passed;
  return passed;
}

CursorBounds TripleCursor::bounds() const {
  CursorBounds second = second_.bounds();
  // The second layer's lower bound holds only if nothing can be dropped: no view, a union read as
  // Quad, or a filter of All.
  if (view_ && !(view_->union_with_source && kind_ == GraphView::Quad) &&
      view_->filter.kind != FilterKind::All) {
    second.lower = 0;  // the filter may drop any of them
  }
  if (in_second_) return second;
  CursorBounds first = first_.bounds();
  CursorBounds out{first.lower, std::nullopt};
  // Unsigned addition wraps, so a sum below its operand means overflow, and the upper bound is
  // then left unknown.
  if (first.upper && second.upper && *first.upper + *second.upper >= *first.upper)
    out.upper = *first.upper + *second.upper;
  return out;
}

QuadCursor QuadCursor::tagged(TripleCursor inner, std::optional<TermId> graph) {
  QuadCursor c;
  c.inner_ = inner;
  c.graph_ = graph;
  return c;
}

QuadCursor QuadCursor::all_named(const FrozenDataset& dataset, const IdPattern& pattern) {
  QuadCursor c;
  c.dataset_ = &dataset;
  c.pattern_ = pattern;
  return c;
}

bool QuadCursor::next(IdQuad& out) {
  while (true) {
    if (inner_.next(out.triple)) {
      out.graph = graph_;
      return true;
    }
    if (!dataset_ || next_graph_ >= dataset_->named_graphs().size()) return false;
    // The index moves on as the graph is opened, and a graph without matches just sends the loop
    // round to the next.
    const auto& [name, layer] = dataset_->named_graphs()[next_graph_++];
    inner_ = TripleCursor(layer->scan(pattern_.subject, pattern_.predicate, pattern_.object));
    graph_ = name;
  }
}

std::uint64_t QuadCursor::advance(std::uint64_t n) {
  std::uint64_t passed = 0;
  IdQuad ignored;
  while (passed < n && next(ignored)) ++passed;
  return passed;
}

CursorBounds QuadCursor::bounds() const {
  CursorBounds b = inner_.bounds();
  // Graphs not yet opened may add more quads, so only the lower bound still holds.
  if (dataset_ && next_graph_ < dataset_->named_graphs().size()) b.upper.reset();
  return b;
}

}  // namespace vezuzo::dataset
