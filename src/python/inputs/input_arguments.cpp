#include "python/inputs/input_arguments.h"

namespace vezuzo::python::inputs {
namespace {

frame::Result<std::optional<InputBytes>> bytes_value(PyObject* object) {
  if (PyBytes_Check(object)) {
    char* data = nullptr;
    Py_ssize_t size = 0;
    if (PyBytes_AsStringAndSize(object, &data, &size) < 0) return frame::CallError::fetch();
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
  if (PyBytes_AsStringAndSize(encoded.get(), &data, &size) < 0) return frame::CallError::fetch();
  std::string path(data, static_cast<std::size_t>(size));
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
  if (!slot || slot == Py_None) return std::optional<InputBytes>();
  return noted(name, bytes_value(slot));
}

frame::Result<std::optional<std::string>> path_argument(std::string_view name, PyObject* slot) {
  if (!slot || slot == Py_None) return std::optional<std::string>();
  return noted(name, path_value(slot));
}

}  // namespace vezuzo::python::inputs
