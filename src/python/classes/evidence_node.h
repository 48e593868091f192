#pragma once
// EvidenceNode: one node of an evidence tree (kind, status, shape id and the
// evidence JSON of its subtree), made from a node of a Failure or
// Satisfaction tree. json_text_to_py: a JSON text as Python's json.loads
// reads it (every to_dict); its exceptions propagate unchanged.

#include <cstdint>
#include <string>

#include "engine/evidence/evidence.h"
#include "python/classes/evidence_kinds.h"
#include "python/frame/class_table.h"

namespace vezuzo::python::classes {

struct EvidenceNodeRecord {
  static constexpr bool kFrozen = true;
  std::string kind;    // snake-case name of evidence_kind
  std::string status;  // "pass" or "fail"
  std::string json;
  std::uint32_t constraint_id = 0;
  EvidenceKindField evidence_kind{0};
};

extern frame::ClassDef evidence_node_class;

// The node and its subtree are copied into the record's JSON.
EvidenceNodeRecord evidence_node_record(const evidence::Failure& node);
EvidenceNodeRecord evidence_node_record(const evidence::Satisfaction& node);

frame::Result<frame::PyRef> json_text_to_py(const std::string& text);

}  // namespace vezuzo::python::classes
