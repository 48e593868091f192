#pragma once
// Box<T>: an owning pointer with value semantics (copying copies the pointee,
// == compares pointees), used for every child link of the query algebra.
// Destroying a Box never recurses: nested pointees are queued and freed in a
// loop, so arbitrarily deep trees tear down on a bounded stack (should the
// queue find no memory, a pointee is freed at once, one level deeper). A
// default or moved-from Box is empty.

#include <utility>

namespace vezuzo::sparql {

namespace detail {
using Deleter = void (*)(void*);
// Frees p with del; when called during another dispose, queues it instead.
void dispose(void* p, Deleter del) noexcept;
}  // namespace detail

template <class T>
class Box {
 public:
  Box() = default;
  Box(T value) : ptr_(new T(std::move(value))) {}
  Box(const Box& other) : ptr_(other.ptr_ ? new T(*other.ptr_) : nullptr) {}
  Box(Box&& other) noexcept : ptr_(std::exchange(other.ptr_, nullptr)) {}
  Box& operator=(const Box& other) {
    if (this != &other) {
      Box copy(other);
      swap(copy);
    }
    return *this;
  }
  Box& operator=(Box&& other) noexcept {
    Box moved(std::move(other));
    swap(moved);
    return *this;
  }
  ~Box() {
    if (ptr_) detail::dispose(ptr_, [](void* p) { delete static_cast<T*>(p); });
  }

  void swap(Box& other) noexcept { std::swap(ptr_, other.ptr_); }
  explicit operator bool() const { return ptr_ != nullptr; }
  T& operator*() { return *ptr_; }
  const T& operator*() const { return *ptr_; }
  T* operator->() { return ptr_; }
  const T* operator->() const { return ptr_; }
  T* get() { return ptr_; }
  const T* get() const { return ptr_; }

  friend bool operator==(const Box& a, const Box& b) {
    if (!a.ptr_ || !b.ptr_) return a.ptr_ == b.ptr_;
    return *a.ptr_ == *b.ptr_;
  }

 private:
  T* ptr_ = nullptr;
};

}  // namespace vezuzo::sparql
