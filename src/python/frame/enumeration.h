#pragma once
// Enumeration classes: every member is one shared object per process, held
// in the enumeration's member cache, filled once per cell and never emptied,
// and set as a class attribute when the class is completed. A member equals
// itself and the int of its number (not members of another enumeration),
// converts with int(), hashes like its number, refuses ordering, has no
// __index__ and prints as "{Class}.{Member}".

#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <span>
#include <string_view>

#include "python/frame/class_table.h"

namespace vezuzo::python::frame {

inline constexpr std::size_t kMaxEnumMembers = 32;

struct EnumRecord {
  static constexpr bool kFrozen = true;
  std::uint8_t number;
};

class EnumDef {
 public:
  // slots: EnumSlots<Def>::slots, plus whatever the class adds (a __str__);
  // getters: extra read-only attributes of every member, or null.
  EnumDef(const char* name, const char* doc, std::span<const char* const> members,
          std::span<const PyType_Slot> slots, PyGetSetDef* getters = nullptr);

  ClassDef& class_def() { return class_def_; }
  std::string_view name() const { return class_def_.spec().name; }
  std::span<const char* const> members() const { return members_; }

  // A new reference to member `number`, created on first request. Waiting
  // for another thread's creation releases the interpreter lock.
  Result<PyRef> member(std::size_t number);
  Result<PyRef> member_of_type(PyTypeObject* type, std::size_t number);

 private:
  std::span<const char* const> members_;
  ClassDef class_def_;
  std::array<std::atomic<PyObject*>, kMaxEnumMembers> cells_{};
  std::mutex fill_mutex_;
};

// The number stored in a member object.
inline std::uint8_t member_number(PyObject* self) { return record_of<EnumRecord>(self).number; }

// The slots every enumeration has, for the EnumDef given as template argument.
template <EnumDef& Def>
struct EnumSlots {
  static PyObject* repr(PyObject* self) {
    return object_frame([self]() -> Result<PyRef> {
      std::string text(Def.name());
      text += ".";
      text += Def.members()[member_number(self)];
      return checked(PyUnicode_FromStringAndSize(text.data(), static_cast<Py_ssize_t>(text.size())));
    });
  }
  static PyObject* to_int(PyObject* self) {
    return object_frame([self]() -> Result<PyRef> { return checked(PyLong_FromLong(member_number(self))); });
  }
  static Py_hash_t hash(PyObject* self) {
    // Equal to hash(int(member)), as members compare equal to their number.
    return value_frame<Py_hash_t>(-1, [self]() -> Result<Py_hash_t> { return Py_hash_t{member_number(self)}; });
  }
  static PyObject* richcompare(PyObject* self, PyObject* other, int op);

  static inline PyType_Slot slots[] = {
      {Py_tp_repr, reinterpret_cast<void*>(&repr)},
      {Py_nb_int, reinterpret_cast<void*>(&to_int)},
      {Py_tp_richcompare, reinterpret_cast<void*>(&richcompare)},
      {Py_tp_hash, reinterpret_cast<void*>(&hash)},
  };
};

// The comparison of a member number with another operand (see EnumSlots).
PyObject* compare_member(std::uint8_t number, PyTypeObject* own_type, PyObject* other, int op);

template <EnumDef& Def>
PyObject* EnumSlots<Def>::richcompare(PyObject* self, PyObject* other, int op) {
  return object_frame([&]() -> Result<PyRef> {
    return PyRef::steal(compare_member(member_number(self), Py_TYPE(self), other, op));
  });
}

}  // namespace vezuzo::python::frame
