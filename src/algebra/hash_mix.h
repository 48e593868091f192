#pragma once
// Hash combining shared by the structural hashes of the algebra values.

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace vezuzo::algebra::detail {

inline std::size_t hash_mix(std::size_t seed, std::size_t value) {
  std::uint64_t x = seed ^ (value + 0x9e3779b97f4a7c15ull + (seed << 6) + (seed >> 2));
  x ^= x >> 31;
  x *= 0xbf58476d1ce4e5b9ull;
  return static_cast<std::size_t>(x ^ (x >> 29));
}

inline std::size_t hash_text(std::string_view text) {
  std::uint64_t x = 1469598103934665603ull;
  for (unsigned char c : text) {
    x ^= c;
    x *= 1099511628211ull;
  }
  return static_cast<std::size_t>(x);
}

}  // namespace vezuzo::algebra::detail
