// Placeholders until the real classes land; calling them is refused.

#include "python/repair_tree/classes.h"

namespace vezuzo::python::repair_tree {
namespace {
struct Pending {
  static constexpr bool kFrozen = true;
};
}  // namespace

frame::ClassDef repair_tree_class = frame::ClassDef::of<Pending>({.name = "RepairTree"});
frame::ClassDef repair_origin_class = frame::ClassDef::of<Pending>({.name = "RepairOrigin"});
frame::ClassDef hole_class = frame::ClassDef::of<Pending>({.name = "Hole"});
frame::ClassDef choice_class = frame::ClassDef::of<Pending>({.name = "Choice"});

}  // namespace vezuzo::python::repair_tree
