#pragma once
// The adapters every C entry of the module hands its body to. Each counts the
// frame on this thread's lock depth, releases references queued while the lock
// was not held, runs the body, turns a returned CallError into the current
// Python exception, std::bad_alloc into MemoryError and any other C++
// exception (a broken invariant) into the panic exception. They differ only
// in what they return on failure. The outermost frame of a call on the main
// thread also watches for Ctrl-C (interrupts.h): a KeyboardInterrupt raised
// meanwhile wins over the body's result.

#include <exception>
#include <new>
#include <utility>

#include "python/frame/call_error.h"
#include "python/frame/interrupts.h"
#include "python/frame/panic.h"
#include "python/frame/py_ref.h"
#include "python/py.h"

namespace vezuzo::python::frame {

class FrameScope {
 public:
  FrameScope() : interrupts_(lock_depth() == 0) {
    set_lock_depth(lock_depth() + 1);
    drain_released_references();
  }
  ~FrameScope() { set_lock_depth(lock_depth() - 1); }
  FrameScope(const FrameScope&) = delete;
  FrameScope& operator=(const FrameScope&) = delete;
  bool raise_pending_interrupt() { return interrupts_.raise_pending(); }

 private:
  CallInterrupts interrupts_;
};

// Runs with the interpreter lock held: without_lock takes it back while the
// exception leaves the body.
inline void raise_internal_failure(std::exception_ptr failure) {
  try {
    std::rethrow_exception(failure);
  } catch (const std::bad_alloc&) {
    PyErr_NoMemory();
  } catch (const std::exception& e) {
    raise_panic(e.what());
  } catch (...) {
    raise_panic({});
  }
}

// A method taking keywords (PyCFunctionWithKeywords) as the PyCFunction a
// method table stores; METH_KEYWORDS tells Python how to call it back.
template <class F>
PyCFunction as_cfunction(F f) {
  return reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(f));
}

// Bodies returning Result<PyRef>: calls, getters, repr, int; null on failure.
template <class Body>
PyObject* object_frame(Body&& body) noexcept {
  FrameScope scope;
  try {
    Result<PyRef> result = body();
    if (scope.raise_pending_interrupt()) return nullptr;
    if (result.ok()) return std::move(result).value().release();
    result.take_error().restore();
  } catch (...) {
    raise_internal_failure(std::current_exception());
  }
  return nullptr;
}

// Bodies returning Result<T> with T an int or hash value; fail_value on failure.
template <class T, class Body>
T value_frame(T fail_value, Body&& body) noexcept {
  FrameScope scope;
  try {
    Result<T> result = body();
    if (scope.raise_pending_interrupt()) return fail_value;
    if (result.ok()) return result.value();
    result.take_error().restore();
  } catch (...) {
    raise_internal_failure(std::current_exception());
  }
  return fail_value;
}

// Deallocation: a failure is reported as unraisable, with no object.
template <class Body>
void dealloc_frame(Body&& body) noexcept {
  FrameScope scope;
  try {
    body();
    return;
  } catch (...) {
    raise_internal_failure(std::current_exception());
  }
  PyErr_WriteUnraisable(nullptr);
}

// Runs fn with the interpreter lock released; the lock is taken back before
// fn's result or exception reaches the caller. fn must not touch Python
// objects (PyRef releases are queued meanwhile).
template <class Fn>
decltype(auto) without_lock(Fn&& fn) {
  class Released {
   public:
    Released() : depth_(lock_depth()), outer_(released_thread_state()) {
      set_lock_depth(0);
      released_thread_state() = PyEval_SaveThread();
    }
    ~Released() {
      PyEval_RestoreThread(std::exchange(released_thread_state(), outer_));
      set_lock_depth(depth_);
      if (depth_ > 0) drain_released_references();
    }
    Released(const Released&) = delete;
    Released& operator=(const Released&) = delete;

   private:
    int depth_;
    PyThreadState* outer_;
  } released;
  return std::forward<Fn>(fn)();
}

}  // namespace vezuzo::python::frame
