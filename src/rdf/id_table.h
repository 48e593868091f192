#pragma once
// IdTable: the open-addressing set of 32-bit ids behind Graph's term and row
// lookups and the SPARQL evaluator's term tables. A slot holds an id and the
// top half of its hash, so most probes settle without reading the item the id
// names; the caller supplies the equality for the rest and the hashes when
// the table is rebuilt. Ids are below kNone - 1.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace vezuzo::rdf {

class IdTable {
 public:
  static constexpr std::uint32_t kNone = 0xffffffffu;

  std::size_t capacity() const { return slots_.size(); }
  // True when one more id would load the table past its limit.
  bool needs_room() const { return (used_ + 1) * 8 > slots_.size() * 5; }
  // Empties the table and sizes it for `items` ids.
  void reset(std::size_t items) {
    std::size_t capacity = 16;
    while (capacity * 5 < (items + 1) * 8) capacity *= 2;
    slots_.assign(capacity, kEmptySlot);
    mask_ = capacity - 1;
    used_ = 0;
  }

  void prefetch(std::size_t hash) const {
    if (!slots_.empty()) __builtin_prefetch(&slots_[hash & mask_]);
  }

  // The first id whose stored hash half matches, without calling equality;
  // a hint for prefetching the item it names.
  std::uint32_t candidate(std::size_t hash) const {
    return find(hash, [](std::uint32_t) { return true; });
  }

  template <class Equal>
  std::uint32_t find(std::size_t hash, const Equal& equal) const {
    if (slots_.empty()) return kNone;
    const auto tag = static_cast<std::uint32_t>(hash >> 32);
    for (std::size_t i = hash & mask_;; i = (i + 1) & mask_) {
      const std::uint64_t slot = slots_[i];
      const auto id = static_cast<std::uint32_t>(slot);
      if (id == kNone) return kNone;
      if (id != kTomb && static_cast<std::uint32_t>(slot >> 32) == tag && equal(id)) return id;
    }
  }

  // Adds an id known to be absent; the caller has made room.
  void insert_new(std::size_t hash, std::uint32_t id) {
    std::size_t i = hash & mask_;
    while (static_cast<std::uint32_t>(slots_[i]) < kTomb) i = (i + 1) & mask_;
    if (static_cast<std::uint32_t>(slots_[i]) == kNone) ++used_;
    slots_[i] = (hash >> 32 << 32) | id;
  }

  // Leaves a marker in the id's slot, which later inserts may take.
  void erase(std::size_t hash, std::uint32_t id) {
    for (std::size_t i = hash & mask_;; i = (i + 1) & mask_) {
      const auto here = static_cast<std::uint32_t>(slots_[i]);
      if (here == kNone) return;
      if (here == id) {
        slots_[i] = kTombSlot;
        return;
      }
    }
  }

 private:
  static constexpr std::uint32_t kTomb = 0xfffffffeu;
  static constexpr std::uint64_t kEmptySlot = kNone;
  static constexpr std::uint64_t kTombSlot = kTomb;
  std::vector<std::uint64_t> slots_;
  std::size_t mask_ = 0;
  std::size_t used_ = 0;  // live ids and markers
};

}  // namespace vezuzo::rdf
