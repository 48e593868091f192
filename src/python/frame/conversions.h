#pragma once
// Converting bound argument slots into plain values. A null slot takes the
// default; for a parameter whose default is None an explicit None counts as
// omitted; every other parameter refuses None like any wrong type. Every
// failure names the parameter (add_argument_note): "argument '{parameter}': ...".
//
// Accepted: texts only `str`; flags only `bool` (a NumPy boolean scalar
// through its __bool__); integers any object with __index__, out of range
// giving OverflowError "out of range integral type conversion attempted";
// name lists any Sequence of `str` except a `str` itself.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "python/frame/call_error.h"
#include "python/py.h"

namespace vezuzo::python::frame {

inline constexpr std::string_view kIntegerRangeText = "out of range integral type conversion attempted";

// The plain conversions; their errors name no argument.
Result<std::string> text_value(PyObject* object);
Result<bool> flag_value(PyObject* object);
Result<std::uint64_t> integer_value(PyObject* object, std::uint64_t max);
Result<std::vector<std::string>> text_sequence_value(PyObject* object);

// Argument conversions: default and None rule applied, errors naming the argument.
Result<std::string> text_argument(std::string_view name, PyObject* slot, std::string_view default_value);
Result<std::optional<std::string>> optional_text_argument(std::string_view name, PyObject* slot);
Result<bool> flag_argument(std::string_view name, PyObject* slot, bool default_value);
Result<std::uint64_t> u64_argument(std::string_view name, PyObject* slot);
Result<std::uint32_t> u32_argument(std::string_view name, PyObject* slot);
// None or omitted gives the empty list.
Result<std::vector<std::string>> text_sequence_argument(std::string_view name, PyObject* slot);

}  // namespace vezuzo::python::frame
