#pragma once
// Failure and Satisfaction: the evidence for one selected (focus, statement)
// pair that failed or held, with its flat projections, its explanation and
// summary, and (Failure) its repair space. Only the evidence-run builder and
// the repair session make them; Python cannot. Objects never change: every
// projection runs on a private copy of the stored tree.
//
// The builders' handles must be set and `statement` must index the statement
// schema's statement list; anything else is a broken invariant (the panic).

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "algebra/constraint_kind.h"
#include "algebra/schema.h"
#include "engine/evidence/evidence.h"
#include "python/classes/constraint_kind.h"
#include "python/frame/class_table.h"
#include "python/frame/py_ref.h"
#include "python/findings/classes.h"
#include "python/labels/session_labels.h"
#include "rdf/graph.h"

namespace vezuzo::python::findings {

using SharedSchema = std::shared_ptr<const algebra::Schema>;
using SharedGraph = std::shared_ptr<const rdf::Graph>;

// What a builder knows of the statement a pair was decided against; one per
// statement, shared by all its pairs (the Constraint object is shared too).
struct FindingContext {
  // The statement id shared with the validation results (for a Satisfaction
  // the normalized statement).
  std::uint64_t statement_id = 0;
  // Arena id of the statement's top-level shape, its kind and its Constraint.
  std::uint32_t constraint_id = 0;
  algebra::ConstraintKind constraint_kind = algebra::ConstraintKind::Unknown;
  frame::PyRef constraint;
  // The statement's selector rendered, "class(ex:Person)".
  std::string target;
};

struct FailureRecord {
  std::string focus;  // N-Triples text of witness.focus
  std::uint64_t statement = 0;  // witness.statement
  std::uint64_t statement_id = 0;
  std::uint32_t constraint_id = 0;
  classes::ConstraintKindField constraint_kind{0};
  frame::PyRef constraint;
  std::string target;
  evidence::FocusFailure witness;
  // Whose arena the evidence's shape ids refer to (texts, kinds, repair).
  SharedSchema evidence_schema;
  // Whose statement list `statement` indexes.
  SharedSchema statement_schema;
  // The evaluated data graph, handed on to repair trees.
  SharedGraph graph;
  // The session's label counter, for the fresh nodes of its repair trees.
  labels::Shared labels;
};

struct SatisfactionRecord {
  std::string focus;
  std::uint64_t statement = 0;
  std::uint64_t statement_id = 0;
  std::uint32_t constraint_id = 0;
  classes::ConstraintKindField constraint_kind{0};
  frame::PyRef constraint;
  std::string target;
  evidence::FocusSatisfaction satisfaction;
  // Serves as evidence schema and statement schema alike.
  SharedSchema schema;
};

// A new Failure for the witness; its statement index is witness.statement.
frame::Result<frame::PyRef> new_failure(evidence::FocusFailure witness, FindingContext context,
                                        SharedSchema evidence_schema, SharedSchema statement_schema,
                                        SharedGraph graph, labels::Shared labels);

// A new Satisfaction; its statement index is satisfaction.statement.
frame::Result<frame::PyRef> new_satisfaction(evidence::FocusSatisfaction satisfaction, FindingContext context,
                                             SharedSchema schema);

// A Failure argument of a call, borrowed (shared) for the rest of the call;
// anything else is the downcast TypeError with the note naming `name`.
frame::Result<frame::ClassArgument<FailureRecord>> failure_argument(std::string_view name, PyObject* object);
frame::Result<frame::ClassArgument<SatisfactionRecord>> satisfaction_argument(std::string_view name,
                                                                             PyObject* object);

}  // namespace vezuzo::python::findings
