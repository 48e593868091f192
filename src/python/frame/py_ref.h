#pragma once
// Owned Python references, and the rule for dropping them: a reference is
// released at once when this thread is inside a frame that holds the
// interpreter lock, otherwise it is queued and released the next time a frame
// starts or a body takes the lock back. Records that hold Python objects may
// therefore be destroyed anywhere, with or without the lock.

#include <utility>

#include "python/py.h"

namespace vezuzo::python::frame {

// Number of frames on this thread that hold the interpreter lock.
int lock_depth();
void set_lock_depth(int depth);

// Drops one reference now (lock held by a frame of this thread) or later;
// never throws (a reference it has no memory to queue is never dropped).
void release_reference(PyObject* object) noexcept;
// Releases every queued reference; call with the lock held.
void drain_released_references();

class PyRef {
 public:
  PyRef() = default;
  static PyRef steal(PyObject* object) { return PyRef(object); }
  static PyRef borrow(PyObject* object) {
    Py_XINCREF(object);
    return PyRef(object);
  }
  PyRef(const PyRef& other) = delete;
  PyRef& operator=(const PyRef& other) = delete;
  PyRef(PyRef&& other) noexcept : object_(std::exchange(other.object_, nullptr)) {}
  PyRef& operator=(PyRef&& other) noexcept {
    if (this != &other) {
      reset();
      object_ = std::exchange(other.object_, nullptr);
    }
    return *this;
  }
  ~PyRef() { reset(); }

  PyObject* get() const { return object_; }
  explicit operator bool() const { return object_ != nullptr; }
  // Hands the reference to the caller.
  PyObject* release() { return std::exchange(object_, nullptr); }
  // A second owned reference to the same object; needs the lock.
  PyRef share() const { return borrow(object_); }
  void reset() {
    if (object_) release_reference(std::exchange(object_, nullptr));
  }

 private:
  explicit PyRef(PyObject* object) : object_(object) {}
  PyObject* object_ = nullptr;
};

}  // namespace vezuzo::python::frame
