/*
 * Turns borrowed argument slots into C++ values that no longer depend on the Python objects. The
 * functions ending in _value check and convert one object without knowing its parameter; those
 * ending in _argument wrap them, deal with slots not given, and send failures through noted so
 * that the error names the argument. The integer ones have no default and so fit only required
 * parameters. All of this runs with the interpreter lock held.
 */
#include "python/frame/conversions.h"

#include <cstring>
#include <limits>

namespace vezuzo::python::frame {
namespace {

// True for numpy.bool_ (numpy.bool in NumPy 2), compared by module and name
// so that NumPy is never imported here.
bool is_numpy_bool(PyObject* object) {
  PyTypeObject* type = Py_TYPE(object);
  PyObject* name = PyObject_GetAttrString(reinterpret_cast<PyObject*>(type), "__name__");
  if (!name) {
    // A type whose name cannot be read counts as no match; the error is cleared because false is
    // an ordinary answer here.
    PyErr_Clear();
    return false;
  }
  bool named_bool = PyUnicode_CompareWithASCIIString(name, "bool_") == 0 ||
                    PyUnicode_CompareWithASCIIString(name, "bool") == 0;
  Py_DECREF(name);
  if (!named_bool) return false;
  PyObject* module = PyObject_GetAttrString(reinterpret_cast<PyObject*>(type), "__module__");
  if (!module) {
    PyErr_Clear();
    return false;
  }
  // The name alone is not enough, since any class may be called "bool"; the module decides.
  bool numpy = PyUnicode_Check(module) && PyUnicode_CompareWithASCIIString(module, "numpy") == 0;
  Py_DECREF(module);
  return numpy;
}

Result<PyObject*> sequence_abc() {
  // Imported on first need, never at import of the module.
  static PyObject* sequence = nullptr;
  // The reference is kept until the process ends, so callers get a borrowed pointer. After a
  // failure the pointer is still null and the next call tries again.
  if (!sequence) {
    PyObject* abc = PyImport_ImportModule("collections.abc");
    if (!abc) return CallError::fetch();
    sequence = PyObject_GetAttrString(abc, "Sequence");
    Py_DECREF(abc);
    if (!sequence) return CallError::fetch();
  }
  return sequence;
}

template <class T>
Result<T> noted(std::string_view name, Result<T> result) {
  // A success passes through untouched; the note and prefix are built only for an error.
  if (result.ok()) return result;
  return add_argument_note(name, result.take_error());
}

}  // namespace

Result<std::string> text_value(PyObject* object) {
  if (!PyUnicode_Check(object)) return downcast_error(object, "str");
  Py_ssize_t size = 0;
  const char* text = PyUnicode_AsUTF8AndSize(object, &size);
  // A str with lone surrogates has no UTF-8 form and ends here with Python's UnicodeEncodeError.
  if (!text) return CallError::fetch();
  // Built from pointer and size, so a null character inside the text does not cut it short.
  return std::string(text, static_cast<std::size_t>(size));
}

Result<bool> flag_value(PyObject* object) {
  // Compared by identity, not by truth: 1, 0 or an empty list is refused below instead of being
  // read as a flag.
  if (object == Py_True) return true;
  if (object == Py_False) return false;
  if (is_numpy_bool(object)) {
    int truth = PyObject_IsTrue(object);
    if (truth < 0) return CallError::fetch();
    return truth == 1;
  }
  return downcast_error(object, "bool");
}

Result<std::uint64_t> integer_value(PyObject* object, std::uint64_t max) {
  // Accepts int and anything with __index__, so True counts as 1, while 3.0 raises TypeError and
  // is reported as not an int. Other exceptions raised by __index__ go out as they are.
  PyObject* index = PyNumber_Index(object);
  if (!index) {
    if (PyErr_ExceptionMatches(PyExc_TypeError)) {
      PyErr_Clear();
      return downcast_error(object, "int");
    }
    return CallError::fetch();
  }
  int overflow = 0;
  // Values from -2^63 to 2^63-1 arrive directly with overflow 0. 2^63 sets overflow to 1 and is
  // read again as unsigned, where 2^64 fails; anything below -2^63 sets it to -1, enters neither
  // branch and stays out of range.
  long long signed_value = PyLong_AsLongLongAndOverflow(index, &overflow);
  std::uint64_t value = 0;
  bool in_range = false;
  // -1 is both a valid result and the error return, so PyErr_Occurred has to tell them apart.
  if (overflow == 0 && !(signed_value == -1 && PyErr_Occurred())) {
    // The sign is tested before the cast: -1 would otherwise become 2^64-1 and pass when max is
    // the full 64-bit range.
    in_range = signed_value >= 0 && static_cast<std::uint64_t>(signed_value) <= max;
    value = static_cast<std::uint64_t>(signed_value);
  } else if (overflow > 0) {
    value = PyLong_AsUnsignedLongLong(index);
    in_range = !PyErr_Occurred() && value <= max;
  }
  // Drops the OverflowError left by a failed unsigned read, so the range error below is the only
  // one reported.
  PyErr_Clear();
  Py_DECREF(index);
  if (!in_range) return CallError::overflow_error(std::string(kIntegerRangeText));
  return value;
}

Result<std::vector<std::string>> text_sequence_value(PyObject* object) {
  // A str is itself a Sequence, so "ab" would otherwise be taken as the two names "a" and "b".
  if (PyUnicode_Check(object)) {
    return CallError::type_error("'str' object cannot be taken as a sequence of names; pass a list of str");
  }
  PY_ASSIGN_OR_RETURN(PyObject * sequence, sequence_abc());
  // Lists, tuples and classes registered as Sequence pass; sets and generators do not.
  int is_sequence = PyObject_IsInstance(object, sequence);
  if (is_sequence < 0) return CallError::fetch();
  if (!is_sequence) return downcast_error(object, "Sequence");
  Py_ssize_t length = PySequence_Size(object);
  if (length < 0) return CallError::fetch();
  std::vector<std::string> texts;
  texts.reserve(static_cast<std::size_t>(length));
  // The length is read once. If the sequence shrinks meanwhile, the item lookup fails and that
  // error is returned; items added later are not read.
  for (Py_ssize_t i = 0; i < length; ++i) {
    PY_ASSIGN_OR_RETURN(PyRef item, checked(PySequence_GetItem(object, i)));
    // One wrong item fails the whole sequence, and the error tells its type but not its position.
    PY_ASSIGN_OR_RETURN(std::string text, text_value(item.get()));
    texts.push_back(std::move(text));
  }
  return texts;
}

Result<std::string> text_argument(std::string_view name, PyObject* slot, std::string_view default_value) {
  // Only a slot not given takes the default; an explicit None goes on to text_value and is
  // refused.
  if (!slot) return std::string(default_value);
  return noted(name, text_value(slot));
}

Result<std::optional<std::string>> optional_text_argument(std::string_view name, PyObject* slot) {
  // Here None and not given mean the same, and both differ from an empty string, which comes back
  // as a value.
  if (!slot || slot == Py_None) return std::optional<std::string>();
  Result<std::string> text = noted(name, text_value(slot));
  if (!text.ok()) return text.take_error();
  return std::optional<std::string>(std::move(text).value());
}

Result<bool> flag_argument(std::string_view name, PyObject* slot, bool default_value) {
  if (!slot) return default_value;
  return noted(name, flag_value(slot));
}

Result<std::uint64_t> u64_argument(std::string_view name, PyObject* slot) {
  return noted(name, integer_value(slot, std::numeric_limits<std::uint64_t>::max()));
}

Result<std::uint32_t> u32_argument(std::string_view name, PyObject* slot) {
  // The limit is applied before the cast below, so 4294967296 gives an OverflowError instead of
  // wrapping to 0.
  Result<std::uint64_t> value = noted(name, integer_value(slot, std::numeric_limits<std::uint32_t>::max()));
  if (!value.ok()) return value.take_error();
  return static_cast<std::uint32_t>(value.value());
}

Result<std::vector<std::string>> text_sequence_argument(std::string_view name, PyObject* slot) {
  // Not given, None and an empty list all yield an empty vector, so the caller cannot tell them
  // apart.
  if (!slot || slot == Py_None) return std::vector<std::string>();
  return noted(name, text_sequence_value(slot));
}

}  // namespace vezuzo::python::frame
