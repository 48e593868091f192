#pragma once
// Whether the process could allocate `bytes` more right now: a block that
// large is taken and given back at once. The readers ask this before a C
// library that does not check its own allocations (serd) grows, and report
// running out of memory themselves when the answer is no. It is a guard, not
// a promise: another thread may take the room in between.

#include <cstddef>

namespace vezuzo::rdf {

bool has_headroom(std::size_t bytes) noexcept;

}  // namespace vezuzo::rdf
