#pragma once
// ConformanceRun (the totals of a pass without evidence) and SelectedPair
// (one failing (normalised statement, focus) pair, stamped with the token of
// the session that found it) as Python objects. Both are frozen: read
// without a borrow.

#include <string_view>

#include "engine/session/conformance.h"
#include "python/frame/call_error.h"
#include "python/frame/py_ref.h"
#include "python/py.h"

namespace vezuzo::python::evidence_run {

frame::Result<frame::PyRef> new_conformance_run(const vezuzo::session::ConformanceRun& run);
frame::Result<frame::PyRef> new_selected_pair(vezuzo::session::SelectedPair pair);

// The pair held by a SelectedPair argument, valid while the object lives; a
// TypeError noted with the parameter name for any other object.
frame::Result<const vezuzo::session::SelectedPair*> selected_pair_argument(std::string_view name,
                                                                            PyObject* object);

}  // namespace vezuzo::python::evidence_run
