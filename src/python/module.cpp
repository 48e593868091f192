// The extension module _vezuzo: its definition, its single execution step and
// the function `version`. Importing registers names and does nothing else.

#include <exception>

#include "python/module_support.h"
#include "python/py.h"

namespace vezuzo::python {
namespace {

PyObject* version(PyObject*, PyObject*) { return PyUnicode_FromString(VEZUZO_VERSION); }

PyMethodDef version_def = {
    "version", version, METH_NOARGS,
    "version()\n--\n\nReturn the davuziri package version."};

int init_module(PyObject* module) {
  PyObject* text = PyUnicode_FromString(VEZUZO_VERSION);
  if (!text) return -1;
  int rc = add_to_module(module, "__version__", text);
  Py_DECREF(text);
  if (rc < 0) return -1;
  // Classes and the validation functions are registered here, in start-up
  // order, as they come into being.
  if (add_function(module, &version_def) < 0) return -1;
  return 0;
}

int module_exec(PyObject* module) {
  if (!PyModule_Check(module)) {
    PyObject* type_name = PyType_GetName(Py_TYPE(module));
    PyErr_Format(PyExc_TypeError, "'%U' object is not an instance of '%s'", type_name, "module");
    Py_XDECREF(type_name);
    return -1;
  }
  try {
    return init_module(module);
  } catch (const std::exception& e) {
    PyErr_Format(PyExc_SystemError, "internal failure during start-up: %s", e.what());
    return -1;
  }
}

PyModuleDef_Slot module_slots[] = {
    {Py_mod_exec, reinterpret_cast<void*>(module_exec)},
    {0, nullptr},
};

PyModuleDef module_def = {
    PyModuleDef_HEAD_INIT, "_vezuzo", "", 0, nullptr, module_slots, nullptr, nullptr, nullptr,
};

}  // namespace
}  // namespace vezuzo::python

extern "C" __attribute__((visibility("default"))) PyObject* PyInit__vezuzo(void) {
  return PyModuleDef_Init(&vezuzo::python::module_def);
}
