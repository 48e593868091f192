#pragma once
// Borrow flags of non-frozen instances: 0 free, n shared borrows, all bits set
// one exclusive borrow. Changed only by atomic operations, so borrows stay
// consistent when Python code runs truly in parallel. A borrow lasts one call.
// Errors: RuntimeError "Already mutably borrowed" (shared refused) and
// "Already borrowed" (exclusive refused).

#include <atomic>
#include <cstdint>
#include <utility>

#include "python/frame/call_error.h"

namespace vezuzo::python::frame {

using BorrowFlag = std::atomic<std::uintptr_t>;
inline constexpr std::uintptr_t kExclusiveBorrow = ~std::uintptr_t{0};

// A held borrow; a null flag (frozen classes) borrows nothing.
class Borrow {
 public:
  static Result<Borrow> shared(BorrowFlag* flag) {
    if (!flag) return Borrow(nullptr, false);
    std::uintptr_t current = flag->load(std::memory_order_relaxed);
    do {
      if (current >= kExclusiveBorrow - 1) {
        return CallError::runtime_error("Already mutably borrowed");
      }
    } while (!flag->compare_exchange_weak(current, current + 1, std::memory_order_acquire,
                                          std::memory_order_relaxed));
    return Borrow(flag, false);
  }
  static Result<Borrow> exclusive(BorrowFlag* flag) {
    if (!flag) return Borrow(nullptr, true);
    std::uintptr_t expected = 0;
    if (!flag->compare_exchange_strong(expected, kExclusiveBorrow, std::memory_order_acquire,
                                       std::memory_order_relaxed)) {
      return CallError::runtime_error("Already borrowed");
    }
    return Borrow(flag, true);
  }

  Borrow(Borrow&& other) noexcept
      : flag_(std::exchange(other.flag_, nullptr)), exclusive_(other.exclusive_) {}
  Borrow& operator=(Borrow&&) = delete;
  ~Borrow() {
    if (!flag_) return;
    if (exclusive_) {
      flag_->store(0, std::memory_order_release);
    } else {
      flag_->fetch_sub(1, std::memory_order_release);
    }
  }

 private:
  Borrow(BorrowFlag* flag, bool exclusive) : flag_(flag), exclusive_(exclusive) {}
  BorrowFlag* flag_;
  bool exclusive_;
};

}  // namespace vezuzo::python::frame
