#pragma once
// The enumerations of the evidence and repair classes: TargetKind,
// ChoiceKind, SatKind, WitnessKind and EvidenceKind. EvidenceKind numbers
// the engine's evidence nodes one to one: a satisfaction node of kind k is
// member k, a failure node of kind k member 9 + k; its members also have a
// `status` ("pass" or "fail") and a snake-case str().

#include <cstdint>

#include "engine/evidence/evidence.h"
#include "python/frame/enumeration.h"
#include "python/frame/field_getters.h"

namespace vezuzo::python::classes {

extern frame::EnumDef target_kind_enum;
extern frame::EnumDef choice_kind_enum;
extern frame::EnumDef sat_kind_enum;
extern frame::EnumDef witness_kind_enum;
extern frame::EnumDef evidence_kind_enum;

using TargetKindField = frame::MemberNumber<target_kind_enum>;
using ChoiceKindField = frame::MemberNumber<choice_kind_enum>;
using SatKindField = frame::MemberNumber<sat_kind_enum>;
using WitnessKindField = frame::MemberNumber<witness_kind_enum>;
using EvidenceKindField = frame::MemberNumber<evidence_kind_enum>;

// Members of EvidenceKind below this number mark satisfaction nodes.
inline constexpr std::uint8_t kFirstFailureEvidenceKind = 9;
static_assert(evidence::Satisfaction::kVariants == kFirstFailureEvidenceKind);
static_assert(evidence::Failure::kVariants == 9);

// Snake-case name of an EvidenceKind member number (below 18).
const char* evidence_kind_text(std::uint8_t number);

inline EvidenceKindField evidence_kind_of(const evidence::Satisfaction& node) {
  return EvidenceKindField{static_cast<std::uint8_t>(node.index())};
}
inline EvidenceKindField evidence_kind_of(const evidence::Failure& node) {
  return EvidenceKindField{static_cast<std::uint8_t>(kFirstFailureEvidenceKind + node.index())};
}

}  // namespace vezuzo::python::classes
