#include "python/classes/constraint_kind.h"

#include <array>
#include <string>

namespace vezuzo::python::classes {
namespace {

// The member names come from the algebra layer, so the two cannot drift.
struct MemberNames {
  std::array<std::string, algebra::kConstraintKindCount> texts;
  std::array<const char*, algebra::kConstraintKindCount> pointers;
  MemberNames() {
    for (int i = 0; i < algebra::kConstraintKindCount; ++i) {
      texts[i] = std::string(algebra::constraint_kind_name(static_cast<algebra::ConstraintKind>(i)));
      pointers[i] = texts[i].c_str();
    }
  }
};

const MemberNames member_names;

}  // namespace

frame::EnumDef constraint_kind_enum("ConstraintKind", nullptr, member_names.pointers,
                                    frame::EnumSlots<constraint_kind_enum>::slots);

}  // namespace vezuzo::python::classes
