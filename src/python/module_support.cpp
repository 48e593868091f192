/*
 * Registers functions, classes and plain values on a module and keeps __all__ in step.
 * add_function and add_class work out a name and an object, then both go through add_to_module,
 * which gets the list from ensure_all_list.
 */
#include "python/module_support.h"

namespace vezuzo::python {

PyObject* ensure_all_list(PyObject* module) {
  PyObject* all = PyObject_GetAttrString(module, "__all__");
  if (all) {
    if (!PyList_Check(all)) {
      PyObject* type_name = PyObject_GetAttrString(reinterpret_cast<PyObject*>(Py_TYPE(all)), "__name__");
      PyErr_Format(PyExc_TypeError, "'%U' object is not an instance of '%s'", type_name, "list");
      Py_XDECREF(type_name);
      Py_DECREF(all);
      return nullptr;
    }
    return all;
  }
  // Only a missing attribute leads to a new list; another lookup error stays pending for the
  // caller.
  if (!PyErr_ExceptionMatches(PyExc_AttributeError)) return nullptr;
  PyErr_Clear();
  all = PyList_New(0);
  if (!all) return nullptr;
  if (PyObject_SetAttrString(module, "__all__", all) < 0) {
    Py_DECREF(all);
    return nullptr;
  }
  // The module holds its own reference to the list, so the caller must release this one, as with a
  // list that already existed.
  return all;
}

int add_to_module(PyObject* module, const char* name, PyObject* value) {
  PyObject* all = ensure_all_list(module);
  if (!all) return -1;
  PyObject* py_name = PyUnicode_FromString(name);
  int rc = py_name ? PyList_Append(all, py_name) : -1;
  Py_XDECREF(py_name);
  Py_DECREF(all);
  if (rc < 0) return -1;
  return PyObject_SetAttrString(module, name, value);
}

int add_function(PyObject* module, PyMethodDef* def) {
  PyObject* module_name = PyModule_GetNameObject(module);
  if (!module_name) return -1;
  // The function object keeps the def pointer, so def must outlive it.
  PyObject* func = PyCMethod_New(def, module, module_name, nullptr);
  Py_DECREF(module_name);
  if (!func) return -1;
  PyObject* name = PyObject_GetAttrString(func, "__name__");
  int rc = -1;
  if (name) {
    const char* text = PyUnicode_AsUTF8AndSize(name, nullptr);
    if (text) rc = add_to_module(module, text, func);
    // text points into name, so name is released only after its last use.
    Py_DECREF(name);
  }
  Py_DECREF(func);
  return rc;
}

}  // namespace vezuzo::python

namespace vezuzo::python {

int add_class(PyObject* module, frame::ClassDef& def) {
  frame::Result<PyTypeObject*> type = def.type();
  if (!type.ok()) {
    // Makes the error Python's pending exception, as the -1 result promises.
    std::move(type.take_error()).restore();
    return -1;
  }
  return add_to_module(module, def.spec().name, reinterpret_cast<PyObject*>(type.value()));
}

}  // namespace vezuzo::python
