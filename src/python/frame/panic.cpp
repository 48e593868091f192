/*
 * Creates the panic exception class on demand and raises it with a given text, or a generic one
 * when the message is empty.
 */
#include "python/frame/panic.h"

#include <string>

namespace vezuzo::python::frame {

PyObject* panic_exception_type() {
  // Created under the interpreter lock, so one check suffices.
  static PyObject* type = nullptr;
  if (!type) {
    type = PyErr_NewExceptionWithDoc(
        "davuziri._vezuzo.PanicException",
        "An internal failure of the native core: a broken invariant, not bad input,\n"
        "or an object used from a thread it does not belong to.",
        PyExc_RuntimeError, nullptr);
  }
  return type;
}

void raise_panic(std::string_view message) {
  PyObject* type = panic_exception_type();
  if (!type) return;  // the creation error stays set
  std::string text(message.empty() ? kPanicGenericText : message);
  PyObject* value = PyUnicode_FromStringAndSize(text.data(), static_cast<Py_ssize_t>(text.size()));
  // Bytes that are not valid UTF-8 end here, with the decoding error set in place of the panic.
  if (!value) return;
  // PyErr_SetObject takes its own reference, so ours is dropped afterwards.
  PyErr_SetObject(type, value);
  Py_DECREF(value);
}

}  // namespace vezuzo::python::frame
