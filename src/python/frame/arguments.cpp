/*
 * Matches a call's tuple and dict against an ArgumentSpec, writing borrowed pointers into the
 * caller's slots and building TypeError texts on failure. bind_arguments clears the slots, places
 * positionals by index, then keywords by name, and last looks for required slots still null.
 * Whether a slot is null thus marks both a duplicate and a missing argument. The slots own no
 * references, so they are good only while args and kwargs live.
 */
#include "python/frame/arguments.h"

#include <cstring>
#include <vector>

namespace vezuzo::python::frame {
namespace {

std::string quoted_list(const std::vector<const char*>& names) {
  std::string out;
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (i > 0) {
      // The comma appears only from three names on: two give 'a' and 'b', three give 'a', 'b', and
      // 'c'.
      if (names.size() > 2) out += ",";
      out += i + 1 == names.size() ? " and " : " ";
    }
    out += "'";
    out += names[i];
    out += "'";
  }
  return out;
}

CallError too_many_positional(const ArgumentSpec& spec, Py_ssize_t given) {
  std::string text = full_name(spec) + " takes ";
  std::size_t count = spec.parameters.size();
  // When required equals count no parameter has a default and one number is enough; 1 required of
  // 3 reads "from 1 to 3".
  if (spec.required == count) {
    text += std::to_string(count);
  } else {
    text += "from " + std::to_string(spec.required) + " to " + std::to_string(count);
  }
  text += " positional arguments but " + std::to_string(given) + (given == 1 ? " was" : " were") + " given";
  return CallError::type_error(std::move(text));
}

}  // namespace

std::string full_name(const ArgumentSpec& spec) {
  std::string name;
  if (spec.class_name) {
    name += spec.class_name;
    name += ".";
  }
  name += spec.name;
  name += "()";
  return name;
}

Status bind_arguments(const ArgumentSpec& spec, PyObject* args, PyObject* kwargs, std::span<PyObject*> slots) {
  for (PyObject*& slot : slots) slot = nullptr;
  Py_ssize_t positional = args ? PyTuple_Size(args) : 0;
  if (positional < 0) return CallError::fetch();
  // Must come before the copy below, which would otherwise write past the end of slots.
  if (static_cast<std::size_t>(positional) > spec.parameters.size()) return too_many_positional(spec, positional);
  for (Py_ssize_t i = 0; i < positional; ++i) slots[static_cast<std::size_t>(i)] = PyTuple_GetItem(args, i);

  if (kwargs) {
    Py_ssize_t position = 0;
    PyObject* key = nullptr;
    PyObject* value = nullptr;
    while (PyDict_Next(kwargs, &position, &key, &value)) {
      Py_ssize_t size = 0;
      // A key that is no str and a str without a UTF-8 form both leave text null; the second also
      // sets a Python error, hence the clear.
      const char* text = PyUnicode_Check(key) ? PyUnicode_AsUTF8AndSize(key, &size) : nullptr;
      if (!text) {
        PyErr_Clear();
        return CallError::type_error(full_name(spec) + " keywords must be strings");
      }
      std::size_t index = 0;
      // Lengths are compared first, so memcmp stays inside both strings. An index that reaches the
      // parameter count means no name matched.
      while (index < spec.parameters.size() &&
             !(std::strlen(spec.parameters[index]) == static_cast<std::size_t>(size) &&
               std::memcmp(spec.parameters[index], text, static_cast<std::size_t>(size)) == 0)) {
        ++index;
      }
      if (index == spec.parameters.size()) {
        return CallError::type_error(full_name(spec) + " got an unexpected keyword argument '" +
                                     std::string(text, static_cast<std::size_t>(size)) + "'");
      }
      // With parameters a and b, the call (1, a=2) finds slot 0 already filled by the positional
      // 1.
      if (slots[index]) {
        return CallError::type_error(full_name(spec) + " got multiple values for argument '" +
                                     std::string(text, static_cast<std::size_t>(size)) + "'");
      }
      slots[index] = value;
    }
  }

  std::vector<const char*> missing;
  // Only the first `required` slots are checked; a null in a later one tells the caller to use its
  // default.
  for (std::size_t i = 0; i < spec.required; ++i) {
    if (!slots[i]) missing.push_back(spec.parameters[i]);
  }
  if (!missing.empty()) {
    return CallError::type_error(full_name(spec) + " missing " + std::to_string(missing.size()) +
                                 " required positional " + (missing.size() == 1 ? "argument" : "arguments") +
                                 ": " + quoted_list(missing));
  }
  return Unit{};
}

}  // namespace vezuzo::python::frame
