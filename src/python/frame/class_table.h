#pragma once
// What every class of the module is as a Python type: created from a spec
// once per process (name "{module}.{Name}", the module "davuziri._vezuzo"
// unless the spec names another, so that repr, help and pickling errors name
// the class where it is found; base object, default flags only:
// no subclassing, no __dict__, no weak references, not tracked by the cyclic
// collector), completed by computing its class attributes in order, and kept
// until the process ends. Instances are the object header, the class's
// record and, unless the record declares `static constexpr bool kFrozen =
// true`, a borrow flag.
//
// Errors: RuntimeError "An error occurred while initializing class {}" whose
// cause is "An error occurred while initializing `{}.{}`" (an attribute),
// "An error occurred while initializing `{}.__dict__`" or the creation error;
// TypeError "cannot create '{module}.{}' instances" for classes without a
// constructor.

#include <cstddef>
#include <new>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include "python/frame/adapters.h"
#include "python/frame/borrow.h"
#include "python/frame/call_error.h"
#include "python/py.h"

namespace vezuzo::python::frame {

// The qualified name of the module the classes belong to.
inline constexpr const char* kModuleName = "davuziri._vezuzo";

struct ClassAttributes {
  std::span<const char* const> names = {};
  // Computes attribute `index` for the type being completed.
  Result<PyRef> (*compute)(void* context, PyTypeObject* type, std::size_t index) = nullptr;
  void* context = nullptr;
};

struct ClassSpec {
  const char* name;                       // the class name, "Constraint"
  const char* doc = nullptr;              // null or empty: __doc__ is None
  std::span<const PyType_Slot> slots = {};  // protocol slots (repr, richcmp, ...)
  PyMethodDef* methods = nullptr;         // null-terminated, or null
  PyGetSetDef* getters = nullptr;         // null-terminated, or null
  newfunc constructor = nullptr;          // null: calling the class is refused
  ClassAttributes attributes = {};
  const char* module = kModuleName;       // the module named in __module__
};

template <class Record>
inline constexpr bool kFrozen = requires { requires Record::kFrozen; };

template <class Record>
struct FrozenInstance {
  PyObject header;
  Record record;
};

template <class Record>
struct BorrowedInstance {
  PyObject header;
  Record record;
  BorrowFlag borrow;
};

template <class Record>
using InstanceOf = std::conditional_t<kFrozen<Record>, FrozenInstance<Record>, BorrowedInstance<Record>>;

template <class Record>
Record& record_of(PyObject* self) {
  return reinterpret_cast<InstanceOf<Record>*>(self)->record;
}

template <class Record>
BorrowFlag* borrow_flag_of(PyObject* self) {
  if constexpr (kFrozen<Record>) {
    return nullptr;
  } else {
    return &reinterpret_cast<InstanceOf<Record>*>(self)->borrow;
  }
}

PyObject* no_constructor(PyTypeObject* type, PyObject* args, PyObject* kwargs);

template <class Record>
void instance_dealloc(PyObject* self) {
  dealloc_frame([self] {
    record_of<Record>(self).~Record();
    PyTypeObject* type = Py_TYPE(self);
    auto free_slot = reinterpret_cast<freefunc>(PyType_GetSlot(type, Py_tp_free));
    free_slot(self);
    Py_DECREF(type);
  });
}

// One class of the module; a process-wide static object.
class ClassDef {
 public:
  template <class Record>
  static ClassDef of(ClassSpec spec) {
    static_assert(std::is_nothrow_move_constructible_v<Record>);
    return ClassDef(spec, static_cast<int>(sizeof(InstanceOf<Record>)), &instance_dealloc<Record>);
  }

  const ClassSpec& spec() const { return spec_; }
  // The type object, created and completed on first use.
  Result<PyTypeObject*> type();
  // The same, where a failure is a broken invariant (instance creation).
  PyTypeObject* type_or_fail();

 private:
  ClassDef(ClassSpec spec, int basic_size, destructor dealloc);
  Result<PyTypeObject*> create();

  ClassSpec spec_;
  int basic_size_;
  destructor dealloc_;
  std::string type_name_;  // "{module}.{name}"; the type keeps pointing at it
  PyTypeObject* type_ = nullptr;
};

// Allocates an instance of `type` through object's tp_new (no constructor
// runs) and moves the record in.
template <class Record>
Result<PyRef> allocate_instance(PyTypeObject* type, Record&& record) {
  static auto object_new = reinterpret_cast<newfunc>(PyType_GetSlot(&PyBaseObject_Type, Py_tp_new));
  PyObject* no_arguments = PyTuple_New(0);
  if (!no_arguments) return CallError::fetch();
  PyObject* self = object_new(type, no_arguments, nullptr);
  Py_DECREF(no_arguments);
  if (!self) return CallError::fetch();
  auto* instance = reinterpret_cast<InstanceOf<Record>*>(self);
  new (&instance->record) Record(std::move(record));
  if constexpr (!kFrozen<Record>) new (&instance->borrow) BorrowFlag(0);
  return PyRef::steal(self);
}

template <class Record>
Result<PyRef> new_instance(ClassDef& def, Record record) {
  return allocate_instance<Record>(def.type_or_fail(), std::move(record));
}

// The object as an instance of the class, or the downcast TypeError naming
// the class (the classes cannot be subclassed, so the type must match).
Result<PyObject*> downcast_class(PyObject* object, ClassDef& def);

// A class-typed argument: downcast (its error naming the argument) and borrowed
// for the rest of the call.
template <class Record>
struct ClassArgument {
  Record* record;
  Borrow borrow;
};

template <class Record>
Result<ClassArgument<Record>> class_argument(std::string_view name, PyObject* slot, ClassDef& def) {
  Result<PyObject*> object = downcast_class(slot, def);
  if (!object.ok()) return add_argument_note(name, object.take_error());
  PY_ASSIGN_OR_RETURN(Borrow borrow, Borrow::shared(borrow_flag_of<Record>(object.value())));
  return ClassArgument<Record>{&record_of<Record>(object.value()), std::move(borrow)};
}

}  // namespace vezuzo::python::frame
