#pragma once
// What the session's evidence runs take: the options of validate and
// revalidate (entry_shape_names, minimum_severity, sort_results, converted
// in that order, the severity parsed before any engine work), and the
// handles a run keeps of the session (never the session itself) with the
// graph the run evaluated (the session's own, or a revalidation session's).

#include <memory>

#include "engine/session/evidence_runs.h"
#include "python/evidence_run/evidence_run.h"
#include "python/evidence_session/session_record.h"
#include "python/frame/call_error.h"
#include "python/py.h"
#include "rdf/graph.h"

namespace vezuzo::python::evidence_session {

frame::Result<vezuzo::session::EvidenceRunOptions> evidence_run_options(PyObject* entry_shape_names,
                                                                        PyObject* minimum_severity,
                                                                        PyObject* sort_results);

inline evidence_run::RunSources run_sources(const EvidenceSessionRecord& record,
                                            std::shared_ptr<const rdf::Graph> evaluated) {
  return evidence_run::RunSources{record.source_schema, record.shapes_document, record.normalized_schema,
                                  std::move(evaluated), record.labels};
}

}  // namespace vezuzo::python::evidence_session
