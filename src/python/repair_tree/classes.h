#pragma once
// Classes of this folder, as the module registers them.

#include "python/frame/class_table.h"

namespace vezuzo::python::repair_tree {

extern frame::ClassDef repair_tree_class;
extern frame::ClassDef repair_origin_class;
extern frame::ClassDef hole_class;
extern frame::ClassDef choice_class;

}  // namespace vezuzo::python::repair_tree
