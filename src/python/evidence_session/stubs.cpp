// Placeholders until the real classes land; calling them is refused.

#include "python/evidence_session/classes.h"

namespace vezuzo::python::evidence_session {
namespace {
struct Pending {
  static constexpr bool kFrozen = true;
};
}  // namespace

frame::ClassDef evidence_session_class = frame::ClassDef::of<Pending>({.name = "EvidenceSession"});

}  // namespace vezuzo::python::evidence_session
