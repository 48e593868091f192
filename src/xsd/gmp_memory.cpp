#include "xsd/gmp_memory.h"

#include <gmp.h>
#include <sys/mman.h>

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace vezuzo::xsd {
namespace {

// Numbers of some ten million digits in all, far past those of real data.
constexpr std::size_t kReserveBytes = std::size_t{8} << 20;
constexpr std::size_t kAlignment = alignof(std::max_align_t);

// Blocks are handed out in order and the reserve starts over when the last
// one is freed: it serves only while memory is short, for a few numbers.
class Reserve {
 public:
  void map() {
    // Mapped, not touched: address space (and commit, where counted) until used.
    void* block = mmap(nullptr, kReserveBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (block == MAP_FAILED) return;
    begin_ = next_ = static_cast<char*>(block);
    end_ = begin_ + kReserveBytes;
  }
  bool holds(const void* p) const {
    auto* c = static_cast<const char*>(p);
    return begin_ && begin_ <= c && c < end_;
  }
  void* take(std::size_t size) {
    std::size_t rounded = (size + kAlignment - 1) / kAlignment * kAlignment;
    std::lock_guard lock(mutex_);
    if (!begin_ || rounded < size || rounded > static_cast<std::size_t>(end_ - next_)) return nullptr;
    void* block = next_;
    next_ += rounded;
    ++live_;
    return block;
  }
  void give_back() {
    std::lock_guard lock(mutex_);
    if (--live_ == 0) next_ = begin_;
  }

 private:
  std::mutex mutex_;
  char* begin_ = nullptr;
  char* end_ = nullptr;
  char* next_ = nullptr;
  std::size_t live_ = 0;
};

Reserve reserve;

[[noreturn]] void out_of_memory(std::size_t size) {
  std::fprintf(stderr, "davuziri: out of memory for a GMP number (%zu bytes)\n", size);
  std::abort();
}

void* allocate(std::size_t size) {
  void* block = std::malloc(size);
  if (!block) block = reserve.take(size);
  if (!block) out_of_memory(size);
  return block;
}

void release(void* block, std::size_t) {
  if (reserve.holds(block)) {
    reserve.give_back();
  } else {
    std::free(block);
  }
}

void* reallocate(void* block, std::size_t old_size, std::size_t size) {
  if (!reserve.holds(block)) {
    if (void* moved = std::realloc(block, size)) return moved;
  }
  void* moved = allocate(size);
  std::memcpy(moved, block, std::min(old_size, size));
  release(block, old_size);
  return moved;
}

}  // namespace

void use_gmp_memory_with_reserve() {
  static std::once_flag once;
  std::call_once(once, [] {
    void* (*current_allocate)(std::size_t) = nullptr;
    void* (*current_reallocate)(void*, std::size_t, std::size_t) = nullptr;
    void (*current_free)(void*, std::size_t) = nullptr;
    mp_get_memory_functions(&current_allocate, &current_reallocate, &current_free);
    // Null arguments select GMP's own functions: compare with those.
    mp_set_memory_functions(nullptr, nullptr, nullptr);
    void* (*own_allocate)(std::size_t) = nullptr;
    mp_get_memory_functions(&own_allocate, nullptr, nullptr);
    if (current_allocate != own_allocate) {
      mp_set_memory_functions(current_allocate, current_reallocate, current_free);
      return;
    }
    reserve.map();
    mp_set_memory_functions(allocate, reallocate, release);
  });
}

}  // namespace vezuzo::xsd
