#pragma once
// CallbackBarrier: what a reader puts around each callback that a C library
// (serd, raptor) makes into our code. An exception must not unwind through
// the library's frames, which would skip its cleanup: the first one thrown is
// kept, the callback reports failure so the caller can stop the library, and
// once the library has been freed, rethrow() passes the exception on as it
// was thrown (an allocation failure stays std::bad_alloc).

#include <exception>
#include <utility>

namespace vezuzo::rdf {

class CallbackBarrier {
 public:
  // body()'s result, or `failed` when it throws or when an earlier body threw
  // (then body does not run).
  template <class T, class Body>
  T call(T failed, Body&& body) noexcept {
    if (thrown_) return failed;
    try {
      return body();
    } catch (...) {
      thrown_ = std::current_exception();
      return failed;
    }
  }

  // Keeps `thrown` unless an exception is kept already.
  void keep(std::exception_ptr thrown) noexcept {
    if (!thrown_) thrown_ = std::move(thrown);
  }
  bool stopped() const noexcept { return static_cast<bool>(thrown_); }
  // Throws the kept exception, if any.
  void rethrow() {
    if (thrown_) std::rethrow_exception(std::exchange(thrown_, nullptr));
  }

 private:
  std::exception_ptr thrown_;
};

}  // namespace vezuzo::rdf
