#pragma once
// Errors are values: an operation that can fail returns Result<T>, which holds
// either its value or an Error carrying a short lower-case message. Callers pass
// errors up with VZ_TRY / VZ_ASSIGN_OR_RETURN. A broken internal invariant is a
// bug, not an error value: VZ_CHECK throws, and the Python binding turns that
// into its panic exception.

#include <stdexcept>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>

namespace vezuzo::base {

struct Error {
  std::string message;
};

inline Error fail(std::string message) { return Error{std::move(message)}; }

template <class T>
class [[nodiscard]] Result {
 public:
  Result(const T& value) : data_(value) {}
  Result(T&& value) : data_(std::move(value)) {}
  Result(Error error) : data_(std::move(error)) {}
  template <class U>
    requires(std::is_constructible_v<T, U&&> && !std::is_same_v<std::decay_t<U>, T> &&
             !std::is_same_v<std::decay_t<U>, Error> && !std::is_same_v<std::decay_t<U>, Result>)
  Result(U&& value) : data_(std::in_place_index<0>, std::forward<U>(value)) {}

  bool ok() const { return data_.index() == 0; }
  explicit operator bool() const { return ok(); }

  T& value() & { return std::get<0>(data_); }
  const T& value() const& { return std::get<0>(data_); }
  T&& value() && { return std::get<0>(std::move(data_)); }
  T& operator*() & { return value(); }
  const T& operator*() const& { return value(); }
  T&& operator*() && { return std::move(*this).value(); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }

  const Error& error() const { return std::get<1>(data_); }
  Error&& take_error() { return std::get<1>(std::move(data_)); }

 private:
  std::variant<T, Error> data_;
};

// Result of an operation that yields nothing but success or an error.
class [[nodiscard]] Status {
 public:
  Status() = default;
  Status(Error error) : error_(std::move(error.message)), failed_(true) {}

  bool ok() const { return !failed_; }
  explicit operator bool() const { return ok(); }
  Error error() const { return Error{error_}; }
  Error take_error() { return Error{std::move(error_)}; }

 private:
  std::string error_;
  bool failed_ = false;
};

[[noreturn]] inline void invariant_failed(const char* what, const char* file, int line) {
  throw std::logic_error(std::string("internal invariant broken: ") + what + " (" + file + ":" +
                         std::to_string(line) + ")");
}

}  // namespace vezuzo::base

#define VZ_CHECK(cond, what) \
  do {                       \
    if (!(cond)) ::vezuzo::base::invariant_failed(what, __FILE__, __LINE__); \
  } while (0)

#define VZ_CONCAT_INNER(a, b) a##b
#define VZ_CONCAT(a, b) VZ_CONCAT_INNER(a, b)

// Returns the error of a Status or Result expression from the enclosing function.
#define VZ_TRY(expr)                                      \
  do {                                                    \
    auto&& vz_try_result_ = (expr);                       \
    if (!vz_try_result_.ok()) return vz_try_result_.take_error(); \
  } while (0)

#define VZ_ASSIGN_OR_RETURN_IMPL(tmp, lhs, expr) \
  auto tmp = (expr);                             \
  if (!tmp.ok()) return tmp.take_error();        \
  lhs = std::move(tmp).value()

// VZ_ASSIGN_OR_RETURN(auto x, compute()); declares x from a Result or returns its error.
#define VZ_ASSIGN_OR_RETURN(lhs, expr) \
  VZ_ASSIGN_OR_RETURN_IMPL(VZ_CONCAT(vz_result_, __LINE__), lhs, expr)
