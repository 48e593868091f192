#pragma once
// Flat, read-only views of one Evidence tree: every node in walk order, the
// supports and supporting triples, the counted values, the offending values,
// the cardinality deficits, the counted values grouped by path, and the JSON
// text. All rest on one pre-order walk (explicit stack, trees of any depth);
// lists keep walk order and drop repeats where the operation says so. None
// of them fails or changes the tree.

#include <cstdint>
#include <string>
#include <vector>

#include "algebra/path.h"
#include "algebra/shape_id.h"
#include "engine/evidence/evidence.h"
#include "rdf/term.h"
#include "rdf/triple.h"

namespace vezuzo::evidence {

using evidence::EvaluationStatus;
using evidence::Evidence;
using evidence::Failure;
using evidence::PathSupport;
using evidence::Satisfaction;

// One node of a walk. Exactly one pointer is set: failure for Fail,
// satisfaction for Pass. Valid as long as the walked tree.
struct EvidenceNodeRef {
  EvaluationStatus polarity = EvaluationStatus::Pass;
  const Failure* failure = nullptr;
  const Satisfaction* satisfaction = nullptr;
};

// One cardinality deficit (a CountLow of the tree).
struct MissingObligation {
  rdf::Term node;
  algebra::Path path;
  std::uint64_t observed_count = 0;
  std::uint64_t required_count = 0;
  std::uint64_t missing = 0;
  algebra::ShapeId constraint_id = 0;
  algebra::ShapeId qualifier = 0;
  friend bool operator==(const MissingObligation&, const MissingObligation&) = default;
};

// The values counted along one path, each once, in first-match order.
struct PathGroup {
  algebra::Path path;
  std::vector<rdf::Term> values;
  friend bool operator==(const PathGroup&, const PathGroup&) = default;
};

// Appends node and every node below it, pre-order, children in field order.
void append_preorder(const Failure& node, std::vector<EvidenceNodeRef>& out);
void append_preorder(const Satisfaction& node, std::vector<EvidenceNodeRef>& out);

std::vector<EvidenceNodeRef> evidence_preorder(const Evidence& evidence);
// Supports in walk order, the first of equal supports kept.
std::vector<PathSupport> evidence_path_supports(const Evidence& evidence);
// The triples of those supports, flattened in order, each once.
std::vector<rdf::Triple> evidence_supporting_triples(const Evidence& evidence);
std::vector<rdf::Term> evidence_matched_values(const Evidence& evidence);
std::vector<rdf::Term> evidence_offending_values(const Evidence& evidence);
// One entry per CountLow in walk order, repeats kept.
std::vector<MissingObligation> evidence_missing_obligations(const Evidence& evidence);
// Groups in order of their first value; paths compared structurally.
std::vector<PathGroup> evidence_values_for_path(const Evidence& evidence);
// Compact text {"status": ..., "evidence": ...}; the writer cannot fail.
std::string evidence_to_json(const Evidence& evidence);

}  // namespace vezuzo::evidence
