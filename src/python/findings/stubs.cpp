// Placeholders until the real classes land; calling them is refused.

#include "python/findings/classes.h"

namespace vezuzo::python::findings {
namespace {
struct Pending {
  static constexpr bool kFrozen = true;
};
}  // namespace

frame::ClassDef failure_class = frame::ClassDef::of<Pending>({.name = "Failure"});
frame::ClassDef satisfaction_class = frame::ClassDef::of<Pending>({.name = "Satisfaction"});

}  // namespace vezuzo::python::findings
