#pragma once
// Module registration helpers: every name added to the module is also appended
// to its __all__ list, in order of addition. All return 0 on success and -1
// with a Python exception set.

#include "python/frame/class_table.h"
#include "python/py.h"

namespace vezuzo::python {

// The module's __all__ list, created empty when missing; a non-list is refused.
PyObject* ensure_all_list(PyObject* module);  // borrowed-like: new reference
// Appends name to __all__ first, then sets the attribute (steals nothing).
int add_to_module(PyObject* module, const char* name, PyObject* value);
// Creates a built-in function bound to the module and adds it under its name.
int add_function(PyObject* module, PyMethodDef* def);
// Adds the class's type object (created on first use) under its name.
int add_class(PyObject* module, frame::ClassDef& def);

}  // namespace vezuzo::python
