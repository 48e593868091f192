#pragma once
// Explanations and evidence runs over a prepared validator. An explanation
// turns one selected pair into statement records with its evidence tree
// (evaluated once, copied to each authored statement it stands for); an
// evidence run does that for every selected (statement, focus) pair and
// judges conformance against a minimum severity by the severities in force
// at the failing parts of each tree. Every run has its own evaluation
// context. Errors: an evidence tree past its size limits (the evidence
// tree builder's text).

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/flat_hash_table.h"
#include "algebra/schema.h"
#include "algebra/severity.h"
#include "base/result.h"
#include "engine/evidence/run.h"
#include "engine/session/conformance.h"
#include "engine/session/evidence_validator.h"
#include "engine/evidence/explain/limits.h"

namespace vezuzo::session {

// Selection and order as in report::ReportOptions, with the same defaults.
struct EvidenceRunOptions {
  std::vector<std::string> entry_shape_names;
  algebra::Severity minimum_severity = algebra::Severity::violation();
  bool sort_results = false;
  evidence::EvidenceLimits limits;
};

// One record per authored statement of the pair that its normalised
// statement groups, each with the pair's focus and evidence; empty when the
// normalised statement is out of range.
base::Result<std::vector<evidence::StatementEvaluation>> explain_canonical_pair(
    PreparedEvidenceValidator& validator, const SelectedPair& pair, bool with_progress,
    const evidence::EvidenceLimits& limits = {});

base::Result<evidence::EvidenceRun> run_evidence(PreparedEvidenceValidator& validator,
                                                 const EvidenceRunOptions& options,
                                                 bool with_progress);

// Evidence of a focus against a normalised shape; none for an id outside
// the normalised arena.
base::Result<std::optional<evidence::Evidence>> evidence_for_constraint(
    PreparedEvidenceValidator& validator, const rdf::Term& focus, algebra::ShapeId shape,
    const evidence::EvidenceLimits& limits = {});

using ShapeIdSet = base::FlatHashSet<algebra::ShapeId>;

// The shapes a failure tree names through its failing parts: All's failed
// members, Any's branches, CountHigh's per-value failures.
ShapeIdSet failure_shape_ids(const evidence::Failure& failure);

// Whether some failing part (a shape in `failing`) reached from `shape`
// has a severity in force ranking at least the minimum. Annotations set the
// severity in force below them.
bool failure_reaches_severity(const algebra::Schema& normalized, algebra::ShapeId shape,
                              const algebra::Severity& in_force, const algebra::Severity& minimum,
                              const ShapeIdSet& failing);

// Sorts foci by the N-Triples texts of their focus nodes, bytewise.
void sort_by_focus_text(std::vector<evidence::FocusEvaluation>& foci);

}  // namespace vezuzo::session
