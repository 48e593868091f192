#pragma once
// The session's underscore methods, which tie evidence back to the authored
// shapes graph and to the data: _evidence_for (any normalised constraint at
// one focus), _binding_names, _binding_source_ids, _binding_values,
// _shape_name_of and _resolve_path. Terms cross as N-Triples texts.
// Errors (ValueError): the term parser's texts, "constraint id {} is not in
// the normalized schema", "constraint evaluation returned no evidence",
// "invalid path: {}", "invalid name_path: {}" (a path nested past the
// parser's depth limit among them) and the sh:path lowering texts.

#include "python/py.h"

namespace vezuzo::python::evidence_session {

PyObject* evidence_for_method(PyObject* self, PyObject* args, PyObject* kwargs);
PyObject* binding_names_method(PyObject* self, PyObject* args, PyObject* kwargs);
PyObject* binding_source_ids_method(PyObject* self, PyObject* unused);
PyObject* binding_values_method(PyObject* self, PyObject* args, PyObject* kwargs);
PyObject* shape_name_of_method(PyObject* self, PyObject* args, PyObject* kwargs);
PyObject* resolve_path_method(PyObject* self, PyObject* args, PyObject* kwargs);

}  // namespace vezuzo::python::evidence_session
