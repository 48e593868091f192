#pragma once
// Classes of this folder, as the module registers them.

#include "python/frame/class_table.h"

namespace vezuzo::python::evidence_session {

extern frame::ClassDef evidence_session_class;

}  // namespace vezuzo::python::evidence_session
