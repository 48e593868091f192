#pragma once
// EvidenceRun objects from the engine's evidence runs: every statement
// evaluation with its foci and their Failure or Satisfaction, and lookup
// indexes by focus and by shape name (the JSON text is written on request).
// Built complete with the lock held; nothing in it changes afterwards but
// objects made on their first read.
// Errors (ValueError): "statement has no normalized identity", "raw statement
// is out of bounds", "statement has no normalized constraint".

#include <memory>
#include <string>
#include <vector>

#include "algebra/schema.h"
#include "engine/evidence/run.h"
#include "parse/parsed_rdf.h"
#include "python/frame/call_error.h"
#include "python/frame/py_ref.h"
#include "python/labels/session_labels.h"
#include "rdf/graph.h"

namespace vezuzo::python::evidence_run {

// What a run keeps of the session that made it: the authored schema and
// shapes document (names, targets, the property-shape owner map), the
// normalised schema its constraint ids refer to and the graph its Failures
// repair. The run never holds the session itself.
struct RunSources {
  std::shared_ptr<const algebra::Schema> source_schema;
  std::shared_ptr<const parse::ParsedRdf> shapes_document;
  std::shared_ptr<const algebra::Schema> normalized_schema;
  std::shared_ptr<const rdf::Graph> evaluated_graph;
  labels::Shared labels;  // the session's, handed on to failures
};

// A full run (validate, revalidate): the engine run is consumed.
frame::Result<frame::PyRef> finish_evidence_run(const RunSources& sources, evidence::EvidenceRun run);

// A one-pair run (explain, explain_canonical): conforms when no focus
// failed; the JSON carries an empty constraint catalog.
frame::Result<frame::PyRef> explain_selected_pair(const RunSources& sources,
                                                  std::vector<evidence::StatementEvaluation> statements);

// The object itself: the statements' foci move into its objects.
frame::Result<frame::PyRef> build_evidence_run(const RunSources& sources, bool conforms,
                                               std::vector<evidence::StatementEvaluation> statements,
                                               evidence::ConstraintCatalog constraints);

}  // namespace vezuzo::python::evidence_run
