/*
 * Steps a cursor along whichever access path its kind names and turns that path's key layout back
 * into plain (subject, predicate, object) triples. Pulling moves pointers through lists the layer
 * owns, so the position is the only progress kept, and entries that fail a filter are skipped on
 * the way. Skipping ahead and estimating what is left work from that same position, so both speak
 * of the remaining items, not of the original range.
 */
#include "engine/dataset/layer_cursor.h"

#include "engine/dataset/graph_layer.h"

namespace vezuzo::dataset {

LayerCursor LayerCursor::single(const IdTriple& triple) {
  LayerCursor c;
  c.kind_ = Kind::Single;
  c.single_ = triple;
  return c;
}

bool LayerCursor::next(IdTriple& out) {
  switch (kind_) {
    case Kind::Empty: return false;
    case Kind::Single:
      out = single_;
      kind_ = Kind::Empty;
      return true;
    case Kind::PairRange:
      while (pos_ != end_) {
        std::uint64_t pair = *pos_++;
        // Only the object is tested here; a subject restriction has to be expressed by the range
        // itself.
        if (object_filter_ && pair_low(pair) != *object_filter_) continue;
        out = {pair_high(pair), predicate_, pair_low(pair)};
        return true;
      }
      return false;
    case Kind::ReverseRange:
      if (pos_ == end_) return false;
      // The object sits in the high half: (7 << 32) | 3 under predicate 5 comes out as {3, 5, 7}.
      out = {pair_low(*pos_), predicate_, pair_high(*pos_)};
      ++pos_;
      return true;
    case Kind::SubjectIndexRange:
      while (triple_pos_ != triple_end_) {
        const IdTriple& t = *triple_pos_++;
        if (object_filter_ && t.object != *object_filter_) continue;
        out = t;
        return true;
      }
      return false;
    case Kind::ObjectIndexRange:
      while (triple_pos_ != triple_end_) {
        const IdTriple& t = *triple_pos_++;  // (o, p, s)
        // The stored object field holds the subject: entry {9, 5, 2} passes subject filter 2 and
        // comes out as {2, 5, 9}.
        if (subject_filter_ && t.object != *subject_filter_) continue;
        out = {t.object, t.predicate, t.subject};
        return true;
      }
      return false;
    case Kind::FullScan: return next_full_scan(out);
  }
  return false;
}

bool LayerCursor::next_full_scan(IdTriple& out) {
  const auto& tables = layer_->tables();
  while (true) {
    while (pos_ != end_) {
      std::uint64_t pair = *pos_++;
      if (subject_filter_ && pair_high(pair) != *subject_filter_) continue;
      if (object_filter_ && pair_low(pair) != *object_filter_) continue;
      out = {pair_high(pair), predicate_, pair_low(pair)};
      return true;
    }
    if (table_ >= tables.size()) {
      kind_ = Kind::Empty;
      return false;
    }
    // table_ is the next table to open, so it already equals the table count while the last
    // table's pairs are being read; bounds() relies on this.
    const PredicateTable& t = *tables[table_++];
    predicate_ = t.predicate;
    pos_ = t.pairs.data();
    end_ = pos_ + t.pairs.size();
  }
}

std::uint64_t LayerCursor::advance(std::uint64_t n) {
  std::uint64_t passed = 0;
  // Reverse ranges have no filter, so entries equal matches and the pointer can jump. Other kinds
  // must pull, since skipped entries do not count: with 3 matches among 10 entries, advance(5)
  // returns 3.
  if (kind_ == Kind::ReverseRange) {
    passed = std::min<std::uint64_t>(n, end_ - pos_);
    pos_ += passed;
    return passed;
  }
  IdTriple ignored;
  while (passed < n && next(ignored)) ++passed;
  return passed;
}

CursorBounds LayerCursor::bounds() const {
  switch (kind_) {
    case Kind::Empty: return {0, 0};
    case Kind::Single: return {1, 1};
    case Kind::PairRange: return {0, static_cast<std::uint64_t>(end_ - pos_)};
    case Kind::ReverseRange: {
      auto n = static_cast<std::uint64_t>(end_ - pos_);
      return {n, n};
    }
    case Kind::SubjectIndexRange:
    case Kind::ObjectIndexRange: return {0, static_cast<std::uint64_t>(triple_end_ - triple_pos_)};
    case Kind::FullScan:
      if (table_ >= layer_->tables().size()) return {0, static_cast<std::uint64_t>(end_ - pos_)};
      return {0, std::nullopt};
  }
  return {0, std::nullopt};
}

}  // namespace vezuzo::dataset
