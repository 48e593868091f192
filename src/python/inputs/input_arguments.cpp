/*
 * Carries values across the Python boundary in both directions: arguments become byte views and
 * path strings, and a failed request becomes a Python exception. bytes_argument and path_argument
 * give an empty optional for an absent value, else they run their converter and pass the result
 * through noted, which adds the argument's name to a failure. request_error goes the other way: it
 * builds a ValueError and, for load errors and unmatched names, sets details on that instance
 * before returning it. Each step uses Python objects, so the interpreter lock must be held.
 */
#include "python/inputs/input_arguments.h"

namespace vezuzo::python::inputs {

using frame::PyRef;

namespace {

frame::Result<std::optional<InputBytes>> bytes_value(PyObject* object) {
  if (PyBytes_Check(object)) {
    char* data = nullptr;
    Py_ssize_t size = 0;
    if (PyBytes_AsStringAndSize(object, &data, &size) < 0) return frame::CallError::fetch();
    // The view points into the object's own buffer, so this extra reference must live as long as
    // the view does. keeper owns it and its deleter gives it back.
    Py_INCREF(object);
    // Dropped without the lock, the reference waits for the next frame.
    std::shared_ptr<const void> keeper(object, [](const void* held) {
      frame::release_reference(static_cast<PyObject*>(const_cast<void*>(held)));
    });
    return std::optional<InputBytes>(InputBytes{std::string_view(data, static_cast<std::size_t>(size)), keeper});
  }
  if (PyByteArray_Check(object)) {
    auto copy = std::make_shared<std::string>(PyByteArray_AsString(object),
                                              static_cast<std::size_t>(PyByteArray_Size(object)));
    // The view is taken before copy is moved. Moving the shared_ptr leaves the string itself where
    // it is on the heap, so the view stays valid.
    std::string_view view(*copy);
    return std::optional<InputBytes>(InputBytes{view, std::move(copy)});
  }
  return frame::downcast_error(object, "bytes");
}

frame::Result<std::optional<std::string>> path_value(PyObject* object) {
  if (!PyUnicode_Check(object)) return frame::downcast_error(object, "str");
  // The file system's encoding with surrogateescape, as open() does.
  PY_ASSIGN_OR_RETURN(frame::PyRef encoded, frame::checked(PyUnicode_EncodeFSDefault(object)));
  char* data = nullptr;
  Py_ssize_t size = 0;
  // Asking for the size makes this call accept embedded zero bytes, which is why they are looked
  // for below. data belongs to encoded, which is released on return, so the path is copied out.
  if (PyBytes_AsStringAndSize(encoded.get(), &data, &size) < 0) return frame::CallError::fetch();
  std::string path(data, static_cast<std::size_t>(size));
  // A C file call stops at the first zero byte, so "a\0b" would otherwise open "a".
  if (path.find('\0') != std::string::npos) return frame::CallError::value_error("embedded null byte in path");
  return std::optional<std::string>(std::move(path));
}

template <class T>
frame::Result<T> noted(std::string_view name, frame::Result<T> result) {
  if (result.ok()) return result;
  return frame::add_argument_note(name, result.take_error());
}

}  // namespace

frame::Result<std::optional<InputBytes>> bytes_argument(std::string_view name, PyObject* slot) {
  // Absence is decided by the slot alone: an empty bytes object is present and gives a view of
  // size 0.
  if (!slot || slot == Py_None) return std::optional<InputBytes>();
  return noted(name, bytes_value(slot));
}

frame::Result<std::optional<std::string>> path_argument(std::string_view name, PyObject* slot) {
  if (!slot || slot == Py_None) return std::optional<std::string>();
  return noted(name, path_value(slot));
}

namespace {

frame::Result<PyRef> optional_count(const std::optional<std::uint64_t>& value) {
  // The test is for presence, so a stored 0 becomes the int 0 and not None.
  if (!value) return PyRef::borrow(Py_None);
  return frame::checked(PyLong_FromUnsignedLongLong(*value));
}

frame::Result<PyRef> text_object(const std::string& text) {
  // Malformed UTF-8 turns into replacement characters, so describing one error does not raise a
  // decoding error.
  return frame::checked(PyUnicode_DecodeUTF8(text.data(), static_cast<Py_ssize_t>(text.size()), "replace"));
}

// Takes a Result so that callers can pass a conversion straight in; a failed conversion is
// returned and the attribute is left unset.
frame::Status set_attribute(PyObject* exception, const char* name, frame::Result<PyRef> value) {
  if (!value.ok()) return value.take_error();
  if (PyObject_SetAttrString(exception, name, value.value().get()) < 0) return frame::CallError::fetch();
  return frame::Unit{};
}

frame::Status set_load_attributes(PyObject* exception, const vezuzo::session::InputLoadError& load) {
  PY_TRY(set_attribute(exception, "input", text_object(std::string(vezuzo::session::input_role_name(load.input)))));
  frame::Result<PyRef> path = PyRef::borrow(Py_None);
  if (load.error.path) {
    // Back to the str the caller gave (file system encoding, surrogateescape).
    const std::string& raw = *load.error.path;
    path = frame::checked(PyUnicode_DecodeFSDefaultAndSize(raw.data(), static_cast<Py_ssize_t>(raw.size())));
  }
  PY_TRY(set_attribute(exception, "path", std::move(path)));
  PY_TRY(set_attribute(exception, "line", optional_count(load.error.line)));
  PY_TRY(set_attribute(exception, "column", optional_count(load.error.column)));
  return set_attribute(exception, "reason", text_object(load.error.reason));
}

frame::Status set_unmatched(PyObject* exception, const std::vector<std::string>& names) {
  PY_ASSIGN_OR_RETURN(PyRef list, frame::checked(PyList_New(static_cast<Py_ssize_t>(names.size()))));
  for (std::size_t i = 0; i < names.size(); ++i) {
    PY_ASSIGN_OR_RETURN(PyRef item, text_object(names[i]));
    // PyList_SetItem takes over the reference, hence release(). If a later item fails, the list
    // frees the items set so far and ignores its empty slots.
    PyList_SetItem(list.get(), static_cast<Py_ssize_t>(i), item.release());
  }
  return set_attribute(exception, "unmatched", std::move(list));
}

}  // namespace

frame::CallError request_error(vezuzo::session::RequestError error) {
  if (!error.load && error.unmatched_entry_names.empty()) return frame::CallError::value_error(std::move(error.message));
  // Attributes need a real instance, so the error is turned into one here. Only the message was
  // moved out; load and the names are still readable.
  PyRef exception = frame::CallError::value_error(std::move(error.message)).into_exception();
  if (!exception) return frame::CallError::fetch();
  // A load error takes precedence: with both present, unmatched is not set.
  frame::Status set = error.load ? set_load_attributes(exception.get(), *error.load)
                                 : set_unmatched(exception.get(), error.unmatched_entry_names);
  // A failure while setting details is returned in place of the ValueError.
  if (!set.ok()) return set.take_error();
  return frame::CallError::from_exception(std::move(exception));
}

}  // namespace vezuzo::python::inputs
