#pragma once
// The result objects of the session's runs, made through the evidence-run
// classes: a full run, a one-pair explanation, a conformance run and the
// selected pairs, and a selected pair read back from an argument.

#include <memory>
#include <string_view>
#include <vector>

#include "engine/evidence/run.h"
#include "engine/session/conformance.h"
#include "engine/session/session.h"
#include "python/evidence_session/session_record.h"
#include "python/frame/borrow.h"
#include "python/frame/call_error.h"
#include "rdf/graph.h"

namespace vezuzo::python::evidence_session {

// evaluated: the graph the run evaluated (the session's own, or a
// revalidation session's).
frame::Result<frame::PyRef> full_run_object(EvidenceSessionRecord& record, evidence::EvidenceRun run,
                                            std::shared_ptr<const rdf::Graph> evaluated);
frame::Result<frame::PyRef> explained_run_object(EvidenceSessionRecord& record,
                                                 std::vector<evidence::StatementEvaluation> statements);
frame::Result<frame::PyRef> conformance_run_object(const vezuzo::session::ConformanceRun& run);
frame::Result<frame::PyRef> selected_pair_object(vezuzo::session::SelectedPair pair);
// The pair an argument holds (read without a borrow), or the downcast
// TypeError naming the argument.
frame::Result<const vezuzo::session::SelectedPair*> selected_pair_of(std::string_view name, PyObject* slot);

// A RepairDelta argument, borrowed for the rest of the call.
struct DeltaArgument {
  const vezuzo::session::RepairDelta* delta = nullptr;
  frame::Borrow borrow;
};
frame::Result<DeltaArgument> delta_of(std::string_view name, PyObject* slot);

}  // namespace vezuzo::python::evidence_session
