#pragma once
// The running thread's call stack: its size and how much of it is left below
// the current frame. Recursions whose depth follows the data check it to
// restart on a fresh stack before the stack ends, whatever frames the build
// makes (sanitizer and debug frames are several times the optimised ones).
// The bounds are read once per thread; a thread whose bounds cannot be read
// reports an unlimited stack.

#include <pthread.h>

#include <cstddef>
#include <cstdint>

namespace vezuzo::base {

struct StackBounds {
  std::uintptr_t low = 0;  // the end the stack grows towards; 0 when unknown
  std::size_t size = 0;
};

inline const StackBounds& thread_stack_bounds() {
  thread_local const StackBounds bounds = [] {
    StackBounds out;
    pthread_attr_t attr;
    if (pthread_getattr_np(pthread_self(), &attr) != 0) return out;
    void* addr = nullptr;
    std::size_t size = 0;
    if (pthread_attr_getstack(&attr, &addr, &size) == 0) {
      out.low = reinterpret_cast<std::uintptr_t>(addr);
      out.size = size;
    }
    pthread_attr_destroy(&attr);
    return out;
  }();
  return bounds;
}

// Bytes between the caller's frame and the end of the stack (the real stack:
// the frame address, not a local's, which ASan may place elsewhere);
// SIZE_MAX when the bounds are unknown.
[[gnu::always_inline]] inline std::size_t stack_left() {
  const StackBounds& bounds = thread_stack_bounds();
  if (bounds.low == 0) return SIZE_MAX;
  const auto here = reinterpret_cast<std::uintptr_t>(__builtin_frame_address(0));
  return here > bounds.low ? here - bounds.low : 0;
}

}  // namespace vezuzo::base
