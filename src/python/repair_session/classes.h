#pragma once
// Classes of this folder, as the module registers them.

#include "python/frame/class_table.h"

namespace vezuzo::python::repair_session {

extern frame::ClassDef repair_session_class;
extern frame::ClassDef repair_plan_class;
extern frame::ClassDef instantiated_class;
extern frame::ClassDef repair_outcome_class;

}  // namespace vezuzo::python::repair_session
