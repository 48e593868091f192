#pragma once
// The Python enumeration ConstraintKind: the eighteen kinds of the algebra's
// ConstraintKind, same names, same numbers.

#include "algebra/constraint_kind.h"
#include "python/frame/enumeration.h"
#include "python/frame/field_getters.h"

namespace vezuzo::python::classes {

extern frame::EnumDef constraint_kind_enum;

using ConstraintKindField = frame::MemberNumber<constraint_kind_enum>;

inline ConstraintKindField constraint_kind_field(algebra::ConstraintKind kind) {
  return ConstraintKindField{static_cast<std::uint8_t>(kind)};
}

}  // namespace vezuzo::python::classes
