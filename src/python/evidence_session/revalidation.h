#pragma once
// EvidenceSession.revalidate: the run validate() would give over the
// snapshot's graph with a RepairDelta applied, on a separate engine session
// that reuses the compiled shapes and is dropped before returning, so the
// object itself never changes. infer None keeps the session's own rules
// setting. Errors (ValueError): the option texts, the session-open texts,
// "cannot serialize evidence: {}".

#include "python/py.h"

namespace vezuzo::python::evidence_session {

PyObject* revalidate_method(PyObject* self, PyObject* args, PyObject* kwargs);

}  // namespace vezuzo::python::evidence_session
