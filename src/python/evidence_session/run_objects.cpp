/*
 * Answers each request to make a run object, or to read one back from an argument, with one shared
 * runtime error. The parameters are unnamed because none is read, so the result does not depend on
 * them and no Python object is made.
 */
#include "python/evidence_session/run_objects.h"

namespace vezuzo::python::evidence_session {
namespace {

// The callers' Result types differ; each converts this error into its own.
frame::CallError pending() { return frame::CallError::runtime_error("not implemented yet"); }

}  // namespace

frame::Result<frame::PyRef> full_run_object(EvidenceSessionRecord&, evidence::EvidenceRun,
                                            std::shared_ptr<const rdf::Graph>) {
  return pending();
}

frame::Result<frame::PyRef> explained_run_object(EvidenceSessionRecord&, std::vector<evidence::StatementEvaluation>) {
  return pending();
}

frame::Result<frame::PyRef> conformance_run_object(const vezuzo::session::ConformanceRun&) { return pending(); }

frame::Result<frame::PyRef> selected_pair_object(vezuzo::session::SelectedPair) { return pending(); }

frame::Result<const vezuzo::session::SelectedPair*> selected_pair_of(std::string_view, PyObject*) {
  return pending();
}

frame::Result<DeltaArgument> delta_of(std::string_view, PyObject*) { return pending(); }

}  // namespace vezuzo::python::evidence_session
