#include "python/session/runs.h"

#include <utility>

#include "engine/report/report_graph.h"
#include "engine/report/summaries.h"
#include "engine/session/entry_names.h"

namespace vezuzo::python::session {

base::Result<classes::W3cResultRecord> run_w3c(Session& session, const ValidationOptions& options,
                                               bool keep_inferred) {
  VZ_ASSIGN_OR_RETURN(report::ReportOutcome outcome, session.validate_w3c(options));
  classes::W3cResultRecord record;
  record.diagnostics = validation_diagnostics(session);
  record.results_text = report::render_w3c_results_text(outcome);
  if (keep_inferred) record.inferred = session.inferred_triples_owned();
  record.report = report::build_report_graph(outcome, session.preparation()->shapes_graph->graph);
  record.conforms = outcome.conforms;
  return record;
}

base::Result<classes::AlgebraOutcome> run_algebra(Session& session, const ValidationOptions& options,
                                                  bool keep_inferred) {
  VZ_TRY(vezuzo::session::check_entry_shape_names(*session.preparation(), options.entry_shape_names));
  shape_eval::ValidationRunOutcome run = session.validate_algebra(options);
  classes::AlgebraOutcome outcome;
  outcome.diagnostics = validation_diagnostics(session);
  for (std::string& error : run.errors) outcome.diagnostics.push_back(std::move(error));
  const algebra::Schema& schema = *session.preparation()->normalized_schema;
  outcome.violations.reserve(run.violations.size());
  classes::ConstraintRecords records;
  for (const shape_eval::Violation& violation : run.violations) {
    outcome.violations.push_back(classes::violation_data(violation, schema, records));
  }
  if (keep_inferred) outcome.inferred = session.inferred_triples_owned();
  outcome.conforms = run.conforms;
  return outcome;
}

classes::InferResultRecord infer_outcome(Session& session) {
  classes::InferResultRecord record;
  // Lowering diagnostics too: a rule that could not be lowered is reported,
  // not dropped in silence.
  record.diagnostics = validation_diagnostics(session);
  record.inferred = session.inferred_triples_owned();
  record.inferred_count = record.inferred.size();
  record.graph = session.evaluated_graph();
  return record;
}

}  // namespace vezuzo::python::session
