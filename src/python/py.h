#pragma once
// The one place that includes Python.h, with the limited API selected: 3.10,
// the first with PyUnicode_AsUTF8AndSize, which string arguments are read with.
// Type names come from __name__ / __qualname__, since PyType_GetName needs 3.11.

#ifndef Py_LIMITED_API
#define Py_LIMITED_API 0x030A0000
#endif
#define PY_SSIZE_T_CLEAN
#include <Python.h>
