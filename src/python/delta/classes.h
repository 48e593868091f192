#pragma once
// Classes of this folder, as the module registers them.

#include "python/frame/class_table.h"

namespace vezuzo::python::delta {

extern frame::ClassDef repair_delta_class;

}  // namespace vezuzo::python::delta
