#pragma once
// malloc, calloc and realloc made to fail on demand, for what a C library
// (raptor, libxml2) does when its own allocations fail; operator new fails
// with them. The binary that links failing_malloc.cpp has them replaced: give
// it its own, and leave it out of sanitizer builds, whose allocator this
// would bypass.

namespace vezuzo::malloc_failures {

// The n-th malloc, calloc or realloc from now returns null with errno set to
// ENOMEM, as glibc's do (0: none does).
void fail_nth(long n);
// Whether the allocation fail_nth named has failed.
bool failed();

}  // namespace vezuzo::malloc_failures
