/*
 * Replaces the global operator new and delete with versions over malloc and free, so that a test
 * can make one chosen allocation throw.
 */
#include "failing_allocations.h"

#include <cstddef>
#include <cstdlib>
#include <new>

namespace vezuzo::allocations {
namespace {

long countdown = 0;
bool has_failed = false;

void* allocate(std::size_t size, std::size_t alignment) {
  // After fail_nth(2) the first call lowers the count to 1 and goes on; the second reaches 0 and
  // throws. At 0 the check is off, so later allocations proceed.
  if (countdown > 0 && --countdown == 0) {
    has_failed = true;
    throw std::bad_alloc();
  }
  // malloc(0) may return null, which would look like a failure below.
  if (size == 0) size = 1;
  void* p = alignment <= alignof(std::max_align_t)
                ? std::malloc(size)
                : std::aligned_alloc(alignment, (size + alignment - 1) / alignment * alignment);
  if (!p) throw std::bad_alloc();
  return p;
}

}  // namespace

void fail_nth(long n) {
  countdown = n;
  has_failed = false;
}

bool failed() { return has_failed; }

}  // namespace vezuzo::allocations

// The replacements pair malloc with free; GCC cannot see that they match.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

void* operator new(std::size_t size) { return vezuzo::allocations::allocate(size, alignof(std::max_align_t)); }
void* operator new(std::size_t size, std::align_val_t alignment) {
  return vezuzo::allocations::allocate(size, static_cast<std::size_t>(alignment));
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
