#pragma once
// A text computed on first access and kept in its result object. get()
// computes with the interpreter lock released, and a reader that finds the
// computation running waits for it (also without the lock).
// get_holding_lock() is for texts built from Python objects: it never waits;
// two racing readers may both compute, and the first stored text wins.
// A computation that throws leaves the cell empty; the next access retries.
// Each cell is read through one of the two, never both.

#include <atomic>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

#include "python/frame/adapters.h"
#include "python/frame/field_getters.h"

namespace vezuzo::python::frame {

class OnceText {
 public:
  OnceText() = default;
  OnceText(OnceText&& other) noexcept : text_(std::move(other.text_)), ready_(other.ready_.load()) {}

  // compute: () -> std::string, run without the lock and touching no Python object.
  template <class Compute>
  Result<PyRef> get(Compute&& compute) {
    std::string copy = without_lock([&] {
      std::lock_guard lock(compute_mutex_);
      if (!ready_.load(std::memory_order_acquire)) {
        text_ = compute();
        ready_.store(true, std::memory_order_release);
      }
      return text_;
    });
    return to_python(copy);
  }

  // compute: () -> Result<std::string>, run with the lock held.
  template <class Compute>
  Result<PyRef> get_holding_lock(Compute&& compute) {
    if (!ready_.load(std::memory_order_acquire)) {
      PY_ASSIGN_OR_RETURN(std::string text, compute());
      std::lock_guard lock(compute_mutex_);  // only ever held briefly here
      if (!ready_.load(std::memory_order_acquire)) {
        text_ = std::move(text);
        ready_.store(true, std::memory_order_release);
      }
    }
    return to_python(text_);
  }

 private:
  std::string text_;
  std::atomic<bool> ready_{false};
  std::mutex compute_mutex_;
};

}  // namespace vezuzo::python::frame
