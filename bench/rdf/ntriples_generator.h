#pragma once
// Writes a synthetic N-Triples file for the load benchmark: subjects with ten
// triples each over twenty predicates; objects a mix of IRIs, plain, typed and
// language-tagged literals and blank nodes. Deterministic for a given count.

#include <cstddef>
#include <string>

namespace vezuzo::bench {

// Returns false when the file cannot be written.
bool write_ntriples_file(const std::string& path, std::size_t triples);

}  // namespace vezuzo::bench
