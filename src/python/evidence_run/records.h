#pragma once
// The payloads of the evaluation classes of a run. Objects are shared, never
// copied: a FocusEvaluation is held by its StatementEvaluation and by the
// run's rows, its Failure or Satisfaction by the FocusEvaluation.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "algebra/schema.h"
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
  frame::PyRef progress;  // EvaluationProgress, or empty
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

}  // namespace vezuzo::python::evidence_run
