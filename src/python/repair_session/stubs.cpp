// Placeholders until the real classes land; calling them is refused.

#include "python/repair_session/classes.h"

namespace vezuzo::python::repair_session {
namespace {
struct Pending {
  static constexpr bool kFrozen = true;
};
}  // namespace

frame::ClassDef repair_session_class = frame::ClassDef::of<Pending>({.name = "RepairSession"});
frame::ClassDef repair_plan_class = frame::ClassDef::of<Pending>({.name = "RepairPlan"});
frame::ClassDef instantiated_class = frame::ClassDef::of<Pending>({.name = "Instantiated"});
frame::ClassDef repair_outcome_class = frame::ClassDef::of<Pending>({.name = "RepairOutcome"});

}  // namespace vezuzo::python::repair_session
