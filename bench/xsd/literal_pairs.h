/*
 * Builds vectors of random literal pairs in their text form, with one function for each of three
 * datatypes. Each function seeds its own generator, so its pairs don't depend on whether the
 * others run or in what order. The two sides of a pair are separate draws, and a count of zero
 * gives an empty vector.
 */
#pragma once
// Generates the literal pairs the comparison benchmark reads: a fixed seed, so
// every run compares the same 1,000,000 pairs of each kind.

#include <cstdint>
#include <cstdio>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace vezuzo::xsd::bench {

using LiteralPairs = std::vector<std::pair<std::string, std::string>>;

inline LiteralPairs integer_pairs(std::size_t count) {
  std::mt19937_64 rng(42);
  std::uniform_int_distribution<std::int64_t> value(-1000000000000LL, 1000000000000LL);
  LiteralPairs pairs;
  pairs.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    pairs.emplace_back(std::to_string(value(rng)), std::to_string(value(rng)));
  }
  return pairs;
}

inline LiteralPairs decimal_pairs(std::size_t count) {
  std::mt19937_64 rng(43);
  std::uniform_int_distribution<std::int64_t> whole(-1000000, 1000000);
  std::uniform_int_distribution<int> fraction(0, 999999);
  std::uniform_int_distribution<int> places(1, 6);
  LiteralPairs pairs;
  pairs.reserve(count);
  auto make = [&] {
    // The number isn't zero-padded and substr stops at its end: 4207 cut to 2 places gives ".42",
    // while 7 with 5 places gives ".7".
    std::string digits = std::to_string(fraction(rng));
    return std::to_string(whole(rng)) + "." + digits.substr(0, static_cast<std::size_t>(places(rng)));
  };
  for (std::size_t i = 0; i < count; ++i) {
    std::string a = make();
    pairs.emplace_back(a, make());
  }
  return pairs;
}

inline LiteralPairs date_time_pairs(std::size_t count) {
  std::mt19937_64 rng(44);
  // Days stop at 28 so that each date exists in every month, February included.
  std::uniform_int_distribution<int> year(1900, 2100), month(1, 12), day(1, 28), hour(0, 23),
      minute(0, 59), second(0, 59), zone(-12, 14), fraction(0, 999);
  LiteralPairs pairs;
  pairs.reserve(count);
  auto make = [&] {
    char buffer[64];
    int z = zone(rng);
    // Only 14 of the 27 zone values gets here, giving a literal with milliseconds and no offset.
    // The others become whole hours: -5 prints -05:00 and 0 prints +00:00.
    if (z > 13) {
      std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02dT%02d:%02d:%02d.%03d", year(rng), month(rng),
                    day(rng), hour(rng), minute(rng), second(rng), fraction(rng));
    } else {
      std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02dT%02d:%02d:%02d%c%02d:00", year(rng),
                    month(rng), day(rng), hour(rng), minute(rng), second(rng), z < 0 ? '-' : '+',
                    z < 0 ? -z : z);
    }
    return std::string(buffer);
  };
  for (std::size_t i = 0; i < count; ++i) {
    std::string a = make();
    pairs.emplace_back(a, make());
  }
  return pairs;
}

}  // namespace vezuzo::xsd::bench
