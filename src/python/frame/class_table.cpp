/*
 * Builds the Python type behind a ClassDef on first request and keeps it in type_ for later ones.
 * type() calls create(), which gathers the slots, makes the type, publishes it and then fills in
 * the class attributes; a failure withdraws it, so the next request starts again. Errors are
 * chained through __cause__, from the class down to the step that failed. downcast_class and
 * instance creation both go through the same ClassDef, so they agree on one type object.
 */
#include "python/frame/class_table.h"

#include <stdexcept>
#include <vector>

namespace vezuzo::python::frame {
namespace {

// A RuntimeError with the text whose __cause__ is `cause`.
CallError chained(std::string text, CallError cause) {
  PyRef cause_object = std::move(cause).into_exception();
  if (!cause_object) return CallError::fetch();
  PyRef error = CallError::runtime_error(std::move(text)).into_exception();
  if (!error) return CallError::fetch();
  // PyException_SetCause takes over the reference, hence the release.
  PyException_SetCause(error.get(), cause_object.release());
  return CallError::from_exception(std::move(error));
}

}  // namespace

ClassDef::ClassDef(ClassSpec spec, int basic_size, destructor dealloc)
    : spec_(spec), basic_size_(basic_size), dealloc_(dealloc), type_name_(std::string(spec.module) + "." + spec.name) {}

Result<PyTypeObject*> ClassDef::type() {
  if (type_) return type_;
  Result<PyTypeObject*> created = create();
  if (!created.ok()) {
    // A failing attribute X of class C gives three levels: the error for class C, caused by the
    // one for `C.X`, caused by the original exception.
    return chained("An error occurred while initializing class " + std::string(spec_.name), created.take_error());
  }
  return created;
}

PyTypeObject* ClassDef::type_or_fail() {
  Result<PyTypeObject*> type = this->type();
  if (type.ok()) return type.value();
  // The C++ exception carries only a text, so the Python error with its causes is printed first;
  // otherwise it would be lost.
  std::move(type.take_error()).restore();
  PyErr_Print();
  throw std::logic_error("failed to create type object for `" + std::string(spec_.name) + "`");
}

Result<PyTypeObject*> ClassDef::create() {
  std::vector<PyType_Slot> slots;
  if (spec_.doc && *spec_.doc) slots.push_back({Py_tp_doc, const_cast<char*>(spec_.doc)});
  slots.push_back({Py_tp_dealloc, reinterpret_cast<void*>(dealloc_)});
  slots.insert(slots.end(), spec_.slots.begin(), spec_.slots.end());
  // tp_new is set even without a constructor: left out, the type would inherit object's, and
  // calling the class would yield an instance whose record was never constructed.
  newfunc constructor = spec_.constructor ? spec_.constructor : &no_constructor;
  slots.push_back({Py_tp_new, reinterpret_cast<void*>(constructor)});
  if (spec_.methods) slots.push_back({Py_tp_methods, spec_.methods});
  if (spec_.getters) slots.push_back({Py_tp_getset, spec_.getters});
  // PyType_FromSpec reads up to this zero entry, so it has to stay last.
  slots.push_back({0, nullptr});
  PyType_Spec type_spec = {type_name_.c_str(), basic_size_, 0, Py_TPFLAGS_DEFAULT, slots.data()};
  PyObject* created = PyType_FromSpec(&type_spec);
  if (!created) return CallError::fetch();
  auto* type = reinterpret_cast<PyTypeObject*>(created);

  // Published before completion so that computing an attribute (an
  // enumeration member) finds this very type.
  type_ = type;
  // Every value is computed before the first is set, so a computation can use the type but does
  // not find earlier attributes on it.
  std::vector<PyRef> values;
  for (std::size_t i = 0; i < spec_.attributes.names.size(); ++i) {
    Result<PyRef> value = spec_.attributes.compute(spec_.attributes.context, type, i);
    if (!value.ok()) {
      // Withdrawn before the reference is dropped, so type_ does not point at a released type and
      // the next type() call builds a new one.
      type_ = nullptr;
      CallError error = chained("An error occurred while initializing `" + std::string(spec_.name) + "." +
                                    spec_.attributes.names[i] + "`",
                                value.take_error());
      Py_DECREF(created);
      return error;
    }
    values.push_back(std::move(value).value());
  }
  for (std::size_t i = 0; i < values.size(); ++i) {
    if (PyObject_SetAttrString(created, spec_.attributes.names[i], values[i].get()) < 0) {
      type_ = nullptr;
      CallError error = chained("An error occurred while initializing `" + std::string(spec_.name) + ".__dict__`",
                                CallError::fetch());
      Py_DECREF(created);
      return error;
    }
  }
  return type;
}

Result<PyObject*> downcast_class(PyObject* object, ClassDef& def) {
  PY_ASSIGN_OR_RETURN(PyTypeObject * type, def.type());
  // The pointer returned on a match is the caller's own object; no reference is added.
  if (Py_TYPE(object) != type) return downcast_error(object, def.spec().name);
  return object;
}

PyObject* no_constructor(PyTypeObject* type, PyObject*, PyObject*) {
  return object_frame([type]() -> Result<PyRef> {
    PY_ASSIGN_OR_RETURN(PyRef module, checked(PyObject_GetAttrString(reinterpret_cast<PyObject*>(type), "__module__")));
    PY_ASSIGN_OR_RETURN(PyRef qualname, checked(PyObject_GetAttrString(reinterpret_cast<PyObject*>(type), "__qualname__")));
    // PyErr_Format sets the error in the interpreter; fetch takes it out again as a value, which
    // object_frame then restores. For Constraint the text is "cannot create
    // 'davuziri._vezuzo.Constraint' instances".
    PyErr_Format(PyExc_TypeError, "cannot create '%S.%S' instances", module.get(), qualname.get());
    return CallError::fetch();
  });
}

}  // namespace vezuzo::python::frame
