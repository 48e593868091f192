#pragma once
// Identifiers of the terms a frozen dataset stores. One 32-bit space covers
// the shared base dictionary (0 .. B-1) and an evaluation's overlay (B ..);
// identifiers are dense and never reused.

#include <compare>
#include <cstddef>
#include <cstdint>

namespace vezuzo::dataset {

using TermId = std::uint32_t;

// Number of identifiers a dictionary can hand out (the last one is 2^32 - 1).
inline constexpr std::uint64_t kTermIdCapacity = std::uint64_t{1} << 32;

struct IdTriple {
  TermId subject = 0;
  TermId predicate = 0;
  TermId object = 0;

  friend bool operator==(const IdTriple&, const IdTriple&) = default;
  friend std::strong_ordering operator<=>(const IdTriple&, const IdTriple&) = default;
};

struct IdTripleHash {
  std::size_t operator()(const IdTriple& t) const {
    std::uint64_t h = (std::uint64_t{t.subject} << 32) | t.predicate;
    h ^= std::uint64_t{t.object} * 0x9e3779b97f4a7c15ull;
    h *= 0xbf58476d1ce4e5b9ull;
    return static_cast<std::size_t>(h ^ (h >> 31));
  }
};

}  // namespace vezuzo::dataset
