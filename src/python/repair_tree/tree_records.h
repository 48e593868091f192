#pragma once
// The records of RepairOrigin, Hole and Choice objects, and how each is made
// from what the engine and the tree walks give.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/repair/repair_tree.h"
#include "python/classes/evidence_kinds.h"
#include "python/repair_tree/repair_tree.h"
#include "python/repair_tree/tree_text.h"

namespace vezuzo::python::repair_tree {

struct RepairOriginRecord {
  static constexpr bool kFrozen = true;
  std::optional<std::uint64_t> statement_id;
  std::vector<std::uint64_t> path;
  std::uint32_t constraint_id = 0;
  std::optional<std::string> node;  // N-Triples text
  std::string status;               // "pass" or "fail"
  classes::EvidenceKindField evidence_kind{0};
  std::string kind;  // snake-case spelling of evidence_kind
};

struct HoleRecord {
  std::uint32_t id = 0;
  repair::HoleConstraint constraint;
  std::string constraint_text;
  SchemaHandle schema;
  GraphHandle graph;
  labels::Shared labels;  // fresh candidates are drawn from it
};

struct ChoiceRecord {
  std::optional<std::uint64_t> branches;
  std::optional<std::uint64_t> min;
  std::optional<std::uint64_t> max;
  std::uint32_t node_id = 0;
  classes::ChoiceKindField kind{0};
};

extern frame::ClassDef repair_tree_class;
extern frame::ClassDef repair_origin_class;
extern frame::ClassDef hole_class;
extern frame::ClassDef choice_class;

frame::Result<frame::PyRef> new_repair_origin(const repair::RepairOrigin& origin);
frame::Result<frame::PyRef> new_choice(const ChoicePoint& choice);

}  // namespace vezuzo::python::repair_tree
