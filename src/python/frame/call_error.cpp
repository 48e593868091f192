/*
 * Moves failures between the interpreter's error state and CallError values. fetch takes the
 * current exception out, restore puts one back, and into_exception builds the object when only a
 * type and a text are held; whether exception_ is set tells the two forms apart. add_argument_note
 * chains these steps to name the argument in an error. The work on Python objects needs the
 * interpreter lock.
 */
#include "python/frame/call_error.h"

namespace vezuzo::python::frame {

CallError CallError::fetch() {
  PyObject* type = nullptr;
  PyObject* value = nullptr;
  PyObject* traceback = nullptr;
  // Clears the interpreter's error and hands over three owned references: value goes into the
  // CallError, the other two are dropped below.
  PyErr_Fetch(&type, &value, &traceback);
  if (!type) return runtime_error("error return without exception set");
  // The error may be set as a bare type and text; normalizing makes value a real exception object,
  // which type() and prefix_message rely on.
  PyErr_NormalizeException(&type, &value, &traceback);
  // Only value is kept, so the traceback has to travel on it; restore reads it back from there.
  if (traceback && value) PyException_SetTraceback(value, traceback);
  Py_XDECREF(type);
  Py_XDECREF(traceback);
  return CallError(PyRef::steal(value));
}

PyObject* CallError::type() const {
  return exception_ ? reinterpret_cast<PyObject*>(Py_TYPE(exception_.get())) : type_;
}

void CallError::restore() && {
  if (!exception_) {
    PyErr_SetString(type_, message_.c_str());
    return;
  }
  // PyErr_Restore takes over all three references. The value is therefore released, the borrowed
  // type gets its own count, and PyException_GetTraceback already returns a new reference or null.
  PyObject* value = exception_.release();
  PyObject* type = reinterpret_cast<PyObject*>(Py_TYPE(value));
  Py_INCREF(type);
  PyErr_Restore(type, value, PyException_GetTraceback(value));
}

PyRef CallError::into_exception() && {
  if (exception_) return std::move(exception_);
  PyObject* text = PyUnicode_FromStringAndSize(message_.data(), static_cast<Py_ssize_t>(message_.size()));
  if (!text) return {};
  PyObject* exception = PyObject_CallFunctionObjArgs(type_, text, nullptr);
  Py_DECREF(text);
  return PyRef::steal(exception);
}

CallError downcast_error(PyObject* object, std::string_view expected) {
  std::string text;
  if (object == Py_None) {
    text = "'None' is not an instance of '";
  } else {
    PyObject* qualname = PyObject_GetAttrString(reinterpret_cast<PyObject*>(Py_TYPE(object)), "__qualname__");
    if (!qualname) return CallError::fetch();
    Py_ssize_t size = 0;
    const char* name = PyUnicode_AsUTF8AndSize(qualname, &size);
    if (!name) {
      Py_DECREF(qualname);
      return CallError::fetch();
    }
    text = "'" + std::string(name, static_cast<std::size_t>(size)) + "' object is not an instance of '";
    // The UTF-8 text belongs to qualname, so it is copied before this reference goes.
    Py_DECREF(qualname);
  }
  text.append(expected);
  text += "'";
  return CallError::type_error(std::move(text));
}

void CallError::prefix_message(std::string_view prefix) {
  if (!exception_) {
    message_.insert(0, prefix);
    return;
  }
  PyObject* type = reinterpret_cast<PyObject*>(Py_TYPE(exception_.get()));
  // Types are compared exactly: a subclass such as UnicodeEncodeError keeps more than a text in
  // args and is left alone.
  if (type != PyExc_TypeError && type != PyExc_ValueError && type != PyExc_OverflowError) return;
  PyRef args = PyRef::steal(PyObject_GetAttrString(exception_.get(), "args"));
  PyObject* message = args && PyTuple_Check(args.get()) && PyTuple_Size(args.get()) == 1
                          ? PyTuple_GetItem(args.get(), 0)
                          : nullptr;
  if (message && PyUnicode_Check(message)) {
    // The text shown for these exceptions comes from args, so a new one-element tuple changes the
    // message while the object keeps its identity, traceback and cause.
    PyRef text = PyRef::steal(PyUnicode_FromFormat("%s%U", std::string(prefix).c_str(), message));
    PyRef named = text ? PyRef::steal(PyTuple_Pack(1, text.get())) : PyRef();
    if (named && PyObject_SetAttrString(exception_.get(), "args", named.get()) == 0) return;
  }
  // Left as it was: the note still names the argument.
  PyErr_Clear();
}

CallError add_argument_note(std::string_view name, CallError error) {
  // Done before the object is made, while a lazy error is still plain text and the prefix is a
  // simple insert.
  error.prefix_message("argument '" + std::string(name) + "': ");
  PyRef exception = std::move(error).into_exception();
  if (!exception) return CallError::fetch();
  std::string note = "while processing '" + std::string(name) + "'";
  PyObject* result = PyObject_CallMethod(exception.get(), "add_note", "s#", note.data(),
                                         static_cast<Py_ssize_t>(note.size()));
  if (result) {
    Py_DECREF(result);
  } else {
    // Interpreters without notes: the exception goes out unchanged.
    PyErr_Clear();
  }
  return CallError::from_exception(std::move(exception));
}

Result<PyRef> checked(PyObject* object) {
  // Meant for calls that return a new reference; a borrowed pointer passed here would be released
  // once too often.
  if (!object) return CallError::fetch();
  return PyRef::steal(object);
}

}  // namespace vezuzo::python::frame
