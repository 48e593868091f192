/*
 * Nests plain value records from EvidenceRun down: statements hold their selected foci, a focus
 * holds its evidence and optional progress, and progress holds child outcomes. The catalog stands
 * beside the statements and lists constraints by id. Equality is memberwise throughout, so the
 * order within a list counts.
 */
#pragma once
// The records of explanations and evidence runs: for each evaluated
// statement its selected focus nodes with their evidence, and the catalog of
// the constraints of the source and normalised schemas.

#include <cstdint>
#include <optional>
#include <vector>

#include "algebra/constraint_kind.h"
#include "algebra/selector.h"
#include "algebra/shape.h"
#include "algebra/shape_id.h"
#include "engine/evidence/evidence.h"
#include "rdf/term.h"

namespace vezuzo::evidence {

// Carries id, kind and status but no evidence tree, which keeps a child's record small.
struct EvidenceSummary {
  // The normalised id when the child has one, else its source id.
  ShapeId constraint_id = 0;
  algebra::ConstraintKind constraint_kind = algebra::ConstraintKind::Unknown;
  EvaluationStatus status = EvaluationStatus::Pass;
  friend bool operator==(const EvidenceSummary&, const EvidenceSummary&) = default;
};

// The status is stored here and again in evidence_summary. Nothing in the type ties the two, so
// code that fills the record sets both.
struct ChildEvaluation {
  ShapeId source_constraint_ref = 0;
  std::optional<ShapeId> normalized_constraint_ref;
  EvaluationStatus status = EvaluationStatus::Pass;
  EvidenceSummary evidence_summary;
  friend bool operator==(const ChildEvaluation&, const ChildEvaluation&) = default;
};

struct EvaluationProgress {
  std::vector<ChildEvaluation> evaluated_children;
  friend bool operator==(const EvaluationProgress&, const EvaluationProgress&) = default;
};

struct FocusEvaluation {
  rdf::Term focus;
  Evidence evidence;
  // No progress differs from progress with an empty child list, and the two compare unequal.
  std::optional<EvaluationProgress> progress;
  friend bool operator==(const FocusEvaluation&, const FocusEvaluation&) = default;
};

struct StatementEvaluation {
  std::uint64_t source_statement_id = 0;
  // Absence is expressed by the empty optional, not by 0, which is the plain default of the source
  // id.
  std::optional<std::uint64_t> normalized_statement_id;
  ShapeId source_constraint_id = 0;
  std::optional<ShapeId> normalized_constraint_id;
  algebra::ConstraintKind constraint_kind = algebra::ConstraintKind::Unknown;
  algebra::Shape constraint;
  algebra::Selector selector;
  std::vector<FocusEvaluation> selected_foci;
  friend bool operator==(const StatementEvaluation&, const StatementEvaluation&) = default;
};

struct ConstraintRecord {
  ShapeId id = 0;
  algebra::ConstraintKind constraint_kind = algebra::ConstraintKind::Unknown;
  algebra::Shape constraint;
  friend bool operator==(const ConstraintRecord&, const ConstraintRecord&) = default;
};

struct ConstraintCatalog {
  std::vector<ConstraintRecord> source;
  std::vector<ConstraintRecord> normalized;
  friend bool operator==(const ConstraintCatalog&, const ConstraintCatalog&) = default;
};

struct EvidenceRun {
  // Starts true, so a run without statements conforms unless its builder says otherwise.
  bool conforms = true;
  ConstraintCatalog constraints;
  std::vector<StatementEvaluation> statements;
  friend bool operator==(const EvidenceRun&, const EvidenceRun&) = default;
};

}  // namespace vezuzo::evidence
