/*
 * Creates the members of an enumeration class lazily and compares them by number. Class completion
 * enters through compute_member with the type already in hand, while member first asks class_def_
 * for it; both end in member_of_type, which reads an atomic cell and takes fill_mutex_ only when
 * that cell is empty.
 */
#include "python/frame/enumeration.h"

#include <stdexcept>

#include "base/result.h"
#include "python/frame/adapters.h"

namespace vezuzo::python::frame {
namespace {

Result<PyRef> compute_member(void* context, PyTypeObject* type, std::size_t index) {
  return static_cast<EnumDef*>(context)->member_of_type(type, index);
}

}  // namespace

EnumDef::EnumDef(const char* name, const char* doc, std::span<const char* const> members,
                 std::span<const PyType_Slot> slots, PyGetSetDef* getters)
    : members_(members),
      class_def_(ClassDef::of<EnumRecord>(ClassSpec{
          .name = name,
          .doc = doc,
          .slots = slots,
          .getters = getters,
          .attributes = {.names = members, .compute = &compute_member, .context = this},
      })) {
  // This bound keeps each accepted member number inside cells_ and within the std::uint8_t that
  // EnumRecord stores.
  if (members.size() > kMaxEnumMembers) throw std::logic_error("too many enumeration members");
}

Result<PyRef> EnumDef::member(std::size_t number) {
  PY_ASSIGN_OR_RETURN(PyTypeObject * type, class_def_.type());
  return member_of_type(type, number);
}

Result<PyRef> EnumDef::member_of_type(PyTypeObject* type, std::size_t number) {
  VZ_CHECK(number < members_.size(), "enumeration member number in range");
  std::atomic<PyObject*>& cell = cells_[number];
  if (PyObject* object = cell.load(std::memory_order_acquire)) return PyRef::borrow(object);
  // Wait for the cell without holding the interpreter lock, so that a thread
  // filling it while holding the lock cannot deadlock against this one.
  std::unique_lock<std::mutex> filling = without_lock([this] { return std::unique_lock<std::mutex>(fill_mutex_); });
  // Another thread may have filled the cell during the wait; without this second look one member
  // could get two objects.
  if (PyObject* object = cell.load(std::memory_order_acquire)) return PyRef::borrow(object);
  PY_ASSIGN_OR_RETURN(PyRef object, allocate_instance<EnumRecord>(type, EnumRecord{static_cast<std::uint8_t>(number)}));
  // Two references exist from here: this one for the cell, and the one `object` hands to the
  // caller.
  Py_INCREF(object.get());  // the cell's reference, kept for the process
  // Pairs with the acquire loads above, so a thread that sees the pointer also sees the finished
  // record.
  cell.store(object.get(), std::memory_order_release);
  return object;
}

PyObject* compare_member(std::uint8_t number, PyTypeObject* own_type, PyObject* other, int op) {
  if (op != Py_EQ && op != Py_NE) Py_RETURN_NOTIMPLEMENTED;
  bool equal = false;
  if (Py_TYPE(other) == own_type) {
    equal = member_number(other) == number;
  } else if (PyLong_Check(other)) {
    int overflow = 0;
    long long value = PyLong_AsLongLongAndOverflow(other, &overflow);
    // -1 is both a valid int and the error mark, so only PyErr_Occurred tells them apart.
    if (overflow != 0 || (value == -1 && PyErr_Occurred())) {
      PyErr_Clear();
      Py_RETURN_NOTIMPLEMENTED;
    }
    // Compared as long long without narrowing: 258 does not equal member 2, though its low byte is
    // 2.
    equal = value == number;
  } else {
    Py_RETURN_NOTIMPLEMENTED;
  }
  if (op == Py_NE) equal = !equal;
  if (equal) Py_RETURN_TRUE;
  Py_RETURN_FALSE;
}

}  // namespace vezuzo::python::frame
