#pragma once
// Binding a Python call's positional and keyword arguments to the parameters
// of a callable. Every parameter is positional-or-keyword; the first
// `required` ones have no default. Binding fills one borrowed slot per
// parameter (null when not given) and allocates nothing unless it fails.
//
// Errors (TypeError), after the callable's full name "{class}.{name}()" or
// "{name}()": "takes {n} positional arguments but {k} {was|were} given",
// "takes from {r} to {n} positional arguments but {k} {was|were} given",
// "got an unexpected keyword argument '{}'", "got multiple values for
// argument '{}'", "missing {m} required positional argument(s): 'a', 'b', and 'c'".

#include <cstddef>
#include <span>
#include <string>

#include "python/frame/call_error.h"
#include "python/py.h"

namespace vezuzo::python::frame {

struct ArgumentSpec {
  const char* name;
  const char* class_name;  // null for module functions
  std::span<const char* const> parameters;
  std::size_t required;
};

// "Class.name()" or "name()"; a constructor is named "__new__".
std::string full_name(const ArgumentSpec& spec);

// slots must have one entry per parameter; args is a tuple, kwargs a dict or null.
Status bind_arguments(const ArgumentSpec& spec, PyObject* args, PyObject* kwargs, std::span<PyObject*> slots);

}  // namespace vezuzo::python::frame
