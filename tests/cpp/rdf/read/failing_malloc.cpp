#include "rdf/read/failing_malloc.h"

#include <cerrno>
#include <cstddef>

// glibc's own entry points: free and the aligned allocations stay glibc's,
// and free takes back any block these give.
extern "C" {
void* __libc_malloc(std::size_t size);
void* __libc_calloc(std::size_t count, std::size_t size);
void* __libc_realloc(void* block, std::size_t size);
}

namespace vezuzo::malloc_failures {
namespace {

long countdown = 0;
bool has_failed = false;

bool fails_now() {
  if (countdown > 0 && --countdown == 0) {
    has_failed = true;
    errno = ENOMEM;
    return true;
  }
  return false;
}

}  // namespace

void fail_nth(long n) {
  countdown = n;
  has_failed = false;
}

bool failed() { return has_failed; }

}  // namespace vezuzo::malloc_failures

extern "C" {

void* malloc(std::size_t size) {
  return vezuzo::malloc_failures::fails_now() ? nullptr : __libc_malloc(size);
}

void* calloc(std::size_t count, std::size_t size) {
  return vezuzo::malloc_failures::fails_now() ? nullptr : __libc_calloc(count, size);
}

void* realloc(void* block, std::size_t size) {
  return size > 0 && vezuzo::malloc_failures::fails_now() ? nullptr : __libc_realloc(block, size);
}

}  // extern "C"
