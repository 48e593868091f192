#pragma once
// A synthetic social graph of exactly one million triples in a MemoryStore:
// people with a type, name, age, city, employer, four friends (a ring plus
// random links) and, for one in ten, an e-mail; companies located in cities.
// The generator is seeded, so every run builds the same graph.

#include <cstddef>

#include "sparql/eval/store/memory_store.h"

namespace vezuzo::sparql::bench {

inline constexpr const char* kNs = "http://bench.example/";
inline constexpr std::size_t kTriples = 1000000;

MemoryStore make_social_graph(std::size_t triples = kTriples);

}  // namespace vezuzo::sparql::bench
