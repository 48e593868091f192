/*
 * Carries out W3C and algebra requests on a session, and gathers their outcome, or that of
 * inference, into plain records. The two validation calls delegate to the engine function of the
 * same name, pass its error on unchanged, and otherwise move or convert its outcome into the
 * record. infer_outcome starts no such run and only reads what the session offers.
 */
#include "python/session/runs.h"

#include <utility>

#include "engine/report/report_graph.h"
#include "engine/report/summaries.h"

namespace vezuzo::python::session {

namespace {

// The data document's prefixes, then the shapes document's when it was another.
std::vector<std::pair<std::string, std::string>> declared_prefixes(const Session& session) {
  std::vector<std::pair<std::string, std::string>> prefixes = session.data_prefixes();
  if (session.separate_data()) {
    const auto& shapes = session.preparation()->shapes_graph->prefixes;
    // Appended without merging: a prefix declared in both documents appears twice, the data
    // document's entry first.
    prefixes.insert(prefixes.end(), shapes.begin(), shapes.end());
  }
  return prefixes;
}

}  // namespace

RequestResult<classes::W3cResultRecord> run_w3c(Session& session, const RequestOptions& options) {
  // The full qualification selects the engine's function; the bare name would also find this one,
  // which takes the same parameters.
  RequestResult<report::ReportOutcome> run = vezuzo::session::run_w3c(session, options);
  if (!run.ok()) return run.take_error();
  report::ReportOutcome outcome = std::move(run).value();
  classes::W3cResultRecord record;
  record.diagnostics = validation_diagnostics(session);
  if (options.keep_inferred) record.inferred = session.inferred_triples_owned();
  // Must come before the moves below, because the graph is built from the outcome whose results
  // and path texts they take away.
  record.report = report::build_report_graph(outcome, session.preparation()->shapes_graph->graph);
  record.results = std::move(outcome.results);
  record.paths = std::move(outcome.path_texts);
  record.prefixes = declared_prefixes(session);
  record.conforms = outcome.conforms;
  return record;
}

RequestResult<classes::AlgebraOutcome> run_algebra(Session& session, const RequestOptions& options) {
  RequestResult<shape_eval::ValidationRunOutcome> validated = vezuzo::session::run_algebra(session, options);
  if (!validated.ok()) return validated.take_error();
  shape_eval::ValidationRunOutcome run = std::move(validated).value();
  classes::AlgebraOutcome outcome;
  outcome.diagnostics = validation_diagnostics(session);
  // The run's own errors follow the session's diagnostics. They can be moved because run is local
  // and its errors are not read again.
  for (std::string& error : run.errors) outcome.diagnostics.push_back(std::move(error));
  const algebra::Schema& schema = *session.preparation()->normalized_schema;
  outcome.violations.reserve(run.violations.size());
  // Declared outside the loop so that all violations of the run are converted with the same
  // records object.
  classes::ConstraintRecords records;
  for (const shape_eval::Violation& violation : run.violations) {
    outcome.violations.push_back(classes::violation_data(violation, schema, records));
  }
  if (options.keep_inferred) outcome.inferred = session.inferred_triples_owned();
  outcome.conforms = run.conforms;
  return outcome;
}

classes::InferResultRecord infer_outcome(Session& session) {
  classes::InferResultRecord record;
  // Lowering diagnostics too: a rule that could not be lowered is reported,
  // not dropped in silence.
  record.diagnostics = validation_diagnostics(session);
  record.inferred = session.inferred_triples_owned();
  // Counted from the list just stored, so it has to follow that assignment.
  record.inferred_count = record.inferred.size();
  record.graph = session.evaluated_graph();
  record.prefixes = declared_prefixes(session);
  return record;
}

}  // namespace vezuzo::python::session
