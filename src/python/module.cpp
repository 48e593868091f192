// The extension module _vezuzo: its definition, its single execution step and
// the function `version`. Importing registers names and installs GMP's
// allocation functions (xsd/gmp_memory.h), and does nothing else.

#include "python/calls/evidence_expansion.h"
#include "python/calls/report_documents.h"
#include "python/calls/validation_calls.h"
#include "python/classes/algebra_result.h"
#include "python/classes/constraint_kind.h"
#include "python/classes/evidence_atoms.h"
#include "python/classes/evidence_kinds.h"
#include "python/classes/evidence_node.h"
#include "python/classes/path_support.h"
#include "python/classes/infer_result.h"
#include "python/calls/prepared_validator.h"
#include "python/classes/property_witness.h"
#include "python/classes/sparql_diagnostic.h"
#include "python/classes/w3c_result.h"
#include "python/delta/classes.h"
#include "python/evidence_run/classes.h"
#include "python/evidence_session/classes.h"
#include "python/findings/classes.h"
#include "python/repair_session/classes.h"
#include "python/repair_tree/classes.h"
#include "python/frame/adapters.h"
#include "python/frame/interpreter_guard.h"
#include "python/frame/panic.h"
#include "python/module_support.h"
#include "python/py.h"
#include "xsd/gmp_memory.h"

namespace vezuzo::python {
namespace {

// METH_NOARGS still passes two parameters, the module and a null, and neither is needed. checked
// turns a null string result into the error that object_frame reports.
PyObject* version(PyObject*, PyObject*) {
  return frame::object_frame([]() -> frame::Result<frame::PyRef> {
    return frame::checked(PyUnicode_FromString(VEZUZO_VERSION));
  });
}

PyMethodDef version_def = {
    "version", version, METH_NOARGS,
    "version()\n--\n\nReturn the davuziri package version."};

// The evidence and repair classes, after the core ones, in their fixed order.
int register_repair_api(PyObject* module) {
  using namespace classes;
  // Added ahead of the classes, so it also comes before them in __all__. Moving a registration
  // changes the order that a star import and tools reading __all__ see.
  if (add_function(module, &calls::expand_evidence_json_def) < 0) return -1;
  for (frame::ClassDef* def :
       {&evidence_session::evidence_session_class, &evidence_run::evidence_run_class,
        &evidence_run::statement_evaluation_class, &evidence_run::focus_evaluation_class,
        &evidence_run::evaluation_progress_class, &evidence_run::child_evaluation_class,
        &evidence_node_class, &path_support_class, &missing_obligation_class,
        &evidence_run::conformance_run_class, &evidence_run::selected_pair_class,
        &repair_session::repair_session_class, &findings::failure_class, &findings::satisfaction_class,
        &target_class, &target_kind_enum.class_def(), &evidence_kind_enum.class_def(), &witness_atom_class,
        &witness_kind_enum.class_def(), &sat_atom_class, &sat_kind_enum.class_def(),
        &repair_tree::repair_tree_class, &repair_tree::repair_origin_class, &repair_tree::hole_class,
        &repair_tree::choice_class, &choice_kind_enum.class_def(), &repair_session::repair_plan_class,
        &repair_session::instantiated_class, &delta::repair_delta_class,
        &repair_session::repair_outcome_class}) {
    // The first failure ends the loop with its Python exception still set, which module_exec picks
    // up.
    if (add_class(module, *def) < 0) return -1;
  }
  return 0;
}

// Fills the module in a fixed order and returns 0, or -1 with a Python exception set. Names added
// before a failure are not taken back here; the failed import is what discards them.
int init_module(PyObject* module) {
  // Big numbers are then built, not the process ended, when memory runs out.
  xsd::use_gmp_memory_with_reserve();
  PyObject* text = PyUnicode_FromString(VEZUZO_VERSION);
  if (!text) return -1;
  int rc = add_to_module(module, "__version__", text);
  // add_to_module does not take over the reference, so it is dropped before rc is looked at, on
  // success and failure alike.
  Py_DECREF(text);
  if (rc < 0) return -1;
  PyObject* panic = frame::panic_exception_type();
  // A null type means its creation failed, and the test comes first so that null is never stored
  // as an attribute.
  if (!panic || add_to_module(module, "PanicException", panic) < 0) return -1;
  // Classes and functions in start-up order; those still to come take their
  // place in this sequence as they land.
  if (add_class(module, classes::sparql_diagnostic_class) < 0) return -1;
  if (add_class(module, classes::constraint_kind_enum.class_def()) < 0) return -1;
  // These are pointers to shared definitions; add_class obtains the type object from each as its
  // turn comes.
  for (frame::ClassDef* def : {&classes::constraint_class, &classes::reason_class, &classes::violation_class,
                               &classes::algebra_result_class, &classes::w3c_result_class,
                               &classes::infer_result_class, &classes::property_witness_class,
                               &calls::prepared_validator_class}) {
    if (add_class(module, *def) < 0) return -1;
  }
  // The functions follow the core classes, and register_repair_api then appends its own names
  // after them.
  for (PyMethodDef* def : {&version_def, &calls::validate_algebra_def, &calls::validate_w3c_def, &calls::infer_def,
                           &calls::write_report_def}) {
    if (add_function(module, def) < 0) return -1;
  }
  return register_repair_api(module);
}

// The execution step the import system runs on the new module. Python expects 0, or -1 with an
// exception set; the -1 given to value_frame is the value returned when the body fails.
int module_exec(PyObject* module) {
  return frame::value_frame<int>(-1, [module]() -> frame::Result<int> {
    if (!PyModule_Check(module)) return frame::downcast_error(module, "module");
    // Both calls come before init_module, so if either refuses, this import has added no names and
    // has not touched GMP's allocation functions.
    PY_TRY(frame::claim_interpreter());
    PY_TRY(frame::note_main_thread());
    // init_module reports through Python's pending exception while this body reports through a
    // Result; fetch moves the error from one to the other.
    if (init_module(module) < 0) return frame::CallError::fetch();
    return 0;
  });
}

// The zero entry ends the table. The cast is needed because a slot holds its function as a plain
// void pointer.
PyModuleDef_Slot module_slots[] = {
    {Py_mod_exec, reinterpret_cast<void*>(module_exec)},
    {0, nullptr},
};

// The 0 after the empty doc text is the size of the per-module state: none is reserved.
// Initialization in phases needs this to be zero or more, and the definition must outlive the
// module, so it is static.
PyModuleDef module_def = {
    PyModuleDef_HEAD_INIT, "_vezuzo", "", 0, nullptr, module_slots, nullptr, nullptr, nullptr,
};

}  // namespace
}  // namespace vezuzo::python

// The import system looks this symbol up by name: PyInit_ followed by the module's name, whose own
// leading underscore gives the double one. C linkage keeps the name unmangled, and default
// visibility exports it even when other symbols are hidden.
extern "C" __attribute__((visibility("default"))) PyObject* PyInit__vezuzo(void) {
  // Only the definition is returned. Python creates the module from it and then runs module_exec
  // through the slot table.
  return PyModuleDef_Init(&vezuzo::python::module_def);
}
