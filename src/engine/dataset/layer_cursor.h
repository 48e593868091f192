#pragma once
// A lazy cursor over the matches of one graph layer's scan. Creating it (in
// GraphLayer::scan) chooses the access path; pulling yields triples in
// ascending (predicate, subject, object) order. A cursor borrows its layer
// and must not outlive it or see it grow.

#include <cstdint>
#include <optional>

#include "engine/dataset/term_id.h"

namespace vezuzo::dataset {

class GraphLayer;

// Bounds of the items a cursor has left: lower, and upper when known.
struct CursorBounds {
  std::uint64_t lower = 0;
  std::optional<std::uint64_t> upper;
};

class LayerCursor {
 public:
  enum class Kind : std::uint8_t {
    Empty, Single, PairRange, ReverseRange, SubjectIndexRange, ObjectIndexRange, FullScan
  };

  LayerCursor() = default;
  static LayerCursor single(const IdTriple& triple);

  bool next(IdTriple& out);
  // Passes over up to n items; returns how many it passed.
  std::uint64_t advance(std::uint64_t n);
  CursorBounds bounds() const;
  Kind kind() const { return kind_; }

 private:
  friend class GraphLayer;
  bool next_full_scan(IdTriple& out);

  Kind kind_ = Kind::Empty;
  const std::uint64_t* pos_ = nullptr;  // packed pairs: (high << 32) | low
  const std::uint64_t* end_ = nullptr;
  const IdTriple* triple_pos_ = nullptr;
  const IdTriple* triple_end_ = nullptr;
  TermId predicate_ = 0;
  std::optional<TermId> subject_filter_;
  std::optional<TermId> object_filter_;
  const GraphLayer* layer_ = nullptr;  // full scans step through its tables
  std::size_t table_ = 0;
  IdTriple single_{};
};

}  // namespace vezuzo::dataset
