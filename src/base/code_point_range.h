#pragma once
// Inclusive ranges of Unicode code points and membership in a sorted,
// disjoint table of them (the generated character-class tables).

#include <algorithm>
#include <cstdint>
#include <iterator>

namespace vezuzo::base {

struct CodePointRange {
  std::uint32_t first;
  std::uint32_t last;
};

template <std::size_t N>
bool in_ranges(const CodePointRange (&table)[N], std::uint32_t code) {
  const CodePointRange* it =
      std::upper_bound(std::begin(table), std::end(table), code,
                       [](std::uint32_t c, const CodePointRange& r) { return c < r.first; });
  return it != std::begin(table) && code <= (it - 1)->last;
}

}  // namespace vezuzo::base
