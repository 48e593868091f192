#pragma once
// The failure of a body, handed to Python only when the call returns: either
// a built-in exception type with a message text (the exception object is made
// when raised), or an exception object that Python code already raised.
// Result<T> is the body's value or such an error.
//
// Texts made here: "'{}' object is not an instance of '{}'", "'None' is not
// an instance of '{}'" (downcast); an argument's error starts "argument
// '{}': " and carries the note "while processing '{}'".

#include <string>
#include <string_view>
#include <utility>
#include <variant>

#include "python/frame/py_ref.h"
#include "python/py.h"

namespace vezuzo::python::frame {

class CallError {
 public:
  // type is a borrowed built-in exception type (PyExc_ValueError, ...).
  CallError(PyObject* type, std::string message) : type_(type), message_(std::move(message)) {}

  static CallError value_error(std::string message) { return {PyExc_ValueError, std::move(message)}; }
  static CallError type_error(std::string message) { return {PyExc_TypeError, std::move(message)}; }
  static CallError overflow_error(std::string message) { return {PyExc_OverflowError, std::move(message)}; }
  static CallError runtime_error(std::string message) { return {PyExc_RuntimeError, std::move(message)}; }
  // Takes the exception currently set in the interpreter (one must be set).
  static CallError fetch();
  // Holds an exception object (a non-null reference).
  static CallError from_exception(PyRef exception) { return CallError(std::move(exception)); }

  // Sets the error as the interpreter's current exception.
  void restore() &&;
  // The exception object itself (made now for a lazy error); null when even
  // that fails, with the failure left set.
  PyRef into_exception() &&;

  // Puts `prefix` in front of the message: of a lazy error, or of a raised
  // TypeError, ValueError or OverflowError whose one argument is its text;
  // any other raised exception is left as it is.
  void prefix_message(std::string_view prefix);

  PyObject* type() const;
  // The message of a lazy error; empty for a fetched exception.
  const std::string& message() const { return message_; }

 private:
  explicit CallError(PyRef exception) : exception_(std::move(exception)) {}
  PyObject* type_ = nullptr;
  std::string message_;
  PyRef exception_;
};

template <class T>
class [[nodiscard]] Result {
 public:
  Result(T value) : data_(std::in_place_index<0>, std::move(value)) {}
  Result(CallError error) : data_(std::in_place_index<1>, std::move(error)) {}

  bool ok() const { return data_.index() == 0; }
  T& value() & { return std::get<0>(data_); }
  T&& value() && { return std::get<0>(std::move(data_)); }
  CallError&& take_error() { return std::get<1>(std::move(data_)); }

 private:
  std::variant<T, CallError> data_;
};

struct Unit {};
using Status = Result<Unit>;

// The downcast TypeError for an object that is not of the expected type.
CallError downcast_error(PyObject* object, std::string_view expected);
// The same error naming the argument: its message starts "argument '{name}': "
// (see prefix_message), and the note "while processing '{name}'" is added
// through the exception's add_note where that method exists.
CallError add_argument_note(std::string_view name, CallError error);

// An owned new reference, or the pending Python error when object is null.
Result<PyRef> checked(PyObject* object);

}  // namespace vezuzo::python::frame

// Returns the error of a frame Result from the enclosing function.
#define PY_TRY(expr)                                         \
  do {                                                       \
    auto&& py_try_result_ = (expr);                          \
    if (!py_try_result_.ok()) return py_try_result_.take_error(); \
  } while (0)

#define PY_ASSIGN_OR_RETURN_IMPL(tmp, lhs, expr) \
  auto tmp = (expr);                             \
  if (!tmp.ok()) return tmp.take_error();        \
  lhs = std::move(tmp).value()

#define PY_ASSIGN_OR_RETURN(lhs, expr) \
  PY_ASSIGN_OR_RETURN_IMPL(VZ_PY_CONCAT(py_result_, __LINE__), lhs, expr)
#define VZ_PY_CONCAT_INNER(a, b) a##b
#define VZ_PY_CONCAT(a, b) VZ_PY_CONCAT_INNER(a, b)
