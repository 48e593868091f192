#pragma once
// Read-only attributes generated from stored fields. A getter takes a shared
// borrow (non-frozen classes), converts the field into a new Python value and
// never computes anything else: texts become new str, integers int, flags the
// shared True/False, lists new lists (pairs as 2-tuples), stored Python
// objects come back themselves (an empty reference as None), enumeration
// member numbers as the shared member object.

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "python/frame/adapters.h"
#include "python/frame/borrow.h"
#include "python/frame/class_table.h"
#include "python/frame/enumeration.h"

namespace vezuzo::python::frame {

// A field holding the member number of the enumeration Def.
template <EnumDef& Def>
struct MemberNumber {
  std::uint8_t number;
};

using TextPair = std::pair<std::string, std::string>;
using TextPairs = std::vector<TextPair>;

inline Result<PyRef> to_python(const std::string& text) {
  return checked(PyUnicode_FromStringAndSize(text.data(), static_cast<Py_ssize_t>(text.size())));
}
inline Result<PyRef> to_python(bool flag) { return PyRef::borrow(flag ? Py_True : Py_False); }
inline Result<PyRef> to_python(std::uint32_t value) { return checked(PyLong_FromUnsignedLong(value)); }
inline Result<PyRef> to_python(std::uint64_t value) { return checked(PyLong_FromUnsignedLongLong(value)); }
inline Result<PyRef> to_python(const PyRef& object) { return PyRef::borrow(object ? object.get() : Py_None); }

template <EnumDef& Def>
Result<PyRef> to_python(const MemberNumber<Def>& member) {
  return Def.member(member.number);
}

template <class T>
Result<PyRef> to_python(const std::optional<T>& value) {
  if (!value) return PyRef::borrow(Py_None);
  return to_python(*value);
}

Result<PyRef> to_python(const TextPair& pair);

template <class T>
Result<PyRef> to_python(const std::vector<T>& items) {
  PY_ASSIGN_OR_RETURN(PyRef list, checked(PyList_New(static_cast<Py_ssize_t>(items.size()))));
  for (std::size_t i = 0; i < items.size(); ++i) {
    PY_ASSIGN_OR_RETURN(PyRef item, to_python(items[i]));
    PyList_SetItem(list.get(), static_cast<Py_ssize_t>(i), item.release());  // steals
  }
  return list;
}

template <class Member>
struct MemberTraits;
template <class Record, class Field>
struct MemberTraits<Field Record::*> {
  using RecordType = Record;
};

// The tp_getset accessor of one stored field: PyGetSetDef{"name", field_getter<&Rec::field>, nullptr, doc}.
template <auto Field>
PyObject* field_getter(PyObject* self, void*) {
  using Record = typename MemberTraits<decltype(Field)>::RecordType;
  return object_frame([self]() -> Result<PyRef> {
    PY_ASSIGN_OR_RETURN(Borrow borrow, Borrow::shared(borrow_flag_of<Record>(self)));
    return to_python(record_of<Record>(self).*Field);
  });
}

}  // namespace vezuzo::python::frame
