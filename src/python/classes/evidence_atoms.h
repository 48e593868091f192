#pragma once
// The small records the evidence projections hand out: WitnessAtom and
// SatAtom (one flattened summary row each), MissingObligation (one
// cardinality deficit) and Target (a statement's target selector
// decomposed). None is constructed from Python; none changes once made.

#include <cstdint>
#include <optional>
#include <string>

#include "algebra/schema.h"
#include "python/classes/constraint_kind.h"
#include "python/classes/evidence_kinds.h"
#include "python/frame/class_table.h"
#include "python/frame/py_ref.h"

namespace vezuzo::python::classes {

struct WitnessAtomRecord {
  std::string detail;
  std::optional<std::string> path;
  std::optional<std::string> value;
  std::uint32_t constraint_id = 0;
  WitnessKindField kind{0};
  EvidenceKindField evidence_kind{0};
  ConstraintKindField constraint_kind{0};
};

struct SatAtomRecord {
  std::string detail;
  std::optional<std::string> path;
  std::optional<std::string> value;
  SatKindField kind{0};
  EvidenceKindField evidence_kind{0};
};

struct MissingObligationRecord {
  static constexpr bool kFrozen = true;
  std::string node;
  std::string path;
  frame::PyRef qualifier;  // a Constraint
  std::uint32_t constraint_id = 0;
  std::uint64_t observed_count = 0;
  std::uint64_t required_count = 0;
  std::uint64_t missing = 0;  // required_count - observed_count
};

struct TargetRecord {
  std::string render;
  std::optional<std::string> value;
  std::optional<std::string> path;
  TargetKindField kind{0};
};

// The selector of a statement of `schema` decomposed: its rendering, its
// kind and salient term, and its path (paths in the schema's prefixes).
TargetRecord target_view(const algebra::Statement& statement, const algebra::Schema& schema);

extern frame::ClassDef witness_atom_class;
extern frame::ClassDef sat_atom_class;
extern frame::ClassDef missing_obligation_class;
extern frame::ClassDef target_class;

}  // namespace vezuzo::python::classes
