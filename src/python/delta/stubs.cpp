// Placeholders until the real classes land; calling them is refused.

#include "python/delta/classes.h"

namespace vezuzo::python::delta {
namespace {
struct Pending {
  static constexpr bool kFrozen = true;
};
}  // namespace

frame::ClassDef repair_delta_class = frame::ClassDef::of<Pending>({.name = "RepairDelta"});

}  // namespace vezuzo::python::delta
