#pragma once
// The payloads of the evaluation classes of a run. Objects are shared, never
// copied: a FocusEvaluation is held by its StatementEvaluation and by the
// run's rows, its Failure or Satisfaction by the FocusEvaluation.
// progress_of gives a FocusEvaluation's EvaluationProgress (None without
// one), the same object on every call.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "algebra/schema.h"
#include "engine/evidence/run.h"
#include "python/classes/constraint_kind.h"
#include "python/frame/py_ref.h"

namespace vezuzo::python::evidence_run {

struct StatementEvaluationRecord {
  std::optional<std::uint64_t> normalized_statement_id;
  std::string target;
  std::vector<frame::PyRef> selected_foci;  // FocusEvaluation objects
  std::optional<std::uint32_t> normalized_constraint_id;
  frame::PyRef constraint;  // shared with the statement's Failures and Satisfactions
  std::shared_ptr<const algebra::Schema> source_schema;
  std::uint64_t source_statement_id = 0;
  std::uint32_t source_constraint_id = 0;
  classes::ConstraintKindField constraint_kind{0};
};

struct FocusEvaluationRecord {
  std::string focus;
  std::string status;  // "pass" or "fail"
  frame::PyRef satisfaction;  // exactly one of these two is set
  frame::PyRef failure;
  // The progress view, read by the run's JSON; its EvaluationProgress object
  // is made on the first read (most runs are never asked for one).
  std::optional<evidence::EvaluationProgress> progress_view;
  frame::PyRef progress;
};

struct EvaluationProgressRecord {
  std::vector<frame::PyRef> evaluated_children;  // ChildEvaluation objects
};

struct ChildEvaluationRecord {
  static constexpr bool kFrozen = true;
  std::string status;
  std::optional<std::uint32_t> normalized_constraint_ref;
  std::uint32_t source_constraint_ref = 0;
  classes::ConstraintKindField constraint_kind{0};
};

frame::Result<frame::PyRef> progress_of(FocusEvaluationRecord& record);

}  // namespace vezuzo::python::evidence_run
