#pragma once
// Classes of this folder, as the module registers them.

#include "python/frame/class_table.h"

namespace vezuzo::python::findings {

extern frame::ClassDef failure_class;
extern frame::ClassDef satisfaction_class;

}  // namespace vezuzo::python::findings
