#pragma once
// Allocations made to fail on demand, for tests of what a failed allocation
// leaves behind. The binary that links failing_allocations.cpp has operator
// new replaced: give it its own.

namespace vezuzo::allocations {

// The n-th allocation from now throws std::bad_alloc (0: none does).
void fail_nth(long n);
// Whether the allocation fail_nth named has failed.
bool failed();

}  // namespace vezuzo::allocations
