// The session's validation roads (the algebra path through the validation run,
// the W3C report path) and its conformance passes, each over the session's
// prepared validator, with results shown in the caller's blank-node labels.

#include <utility>

#include "engine/report/report_run.h"
#include "engine/session/entry_names.h"
#include "engine/session/session.h"

namespace vezuzo::session {

report::ReportOptions report_options(const ValidationOptions& options, bool strict) {
  report::ReportOptions out = options;
  out.strict = strict;
  return out;
}

namespace {

// The caller's options with prefixed entry names resolved by the shapes
// graph's prefixes.
report::ReportOptions road_options(const shape_eval::CompiledPreparation& preparation,
                                   const ValidationOptions& options, bool strict) {
  report::ReportOptions out = report_options(options, strict);
  out.entry_shape_names = resolve_entry_shape_names(preparation, out.entry_shape_names);
  return out;
}

}  // namespace

shape_eval::ValidationRunOutcome EvaluationSession::algebra_violations(const ValidationOptions& options) {
  PreparedEvidenceValidator& validator = prepared_validator();
  const opt::ExecutionPlan& plan = preparation_->plan();
  return validator.run_algebra_validation(plan, road_options(*preparation_, options, options_.strict),
                                         options.run_limits);
}

shape_eval::ValidationRunOutcome EvaluationSession::validate_algebra(const ValidationOptions& options) {
  shape_eval::ValidationRunOutcome outcome = algebra_violations(options);
  relabel_violations(identity(), outcome.violations, options.sort_results);
  return outcome;
}

base::Result<report::ReportOutcome> EvaluationSession::validate_w3c(
    const ValidationOptions& options) {
  VZ_TRY(check_entry_shape_names(*preparation_, options.entry_shape_names));
  VZ_TRY(prepare());
  PreparedEvidenceValidator& validator = prepared_validator();
  dataset::DatasetTargetAccess targets = validator.targets();
  report::ReportOptions run_options = road_options(*preparation_, options, options_.strict);
  // Found once per preparation: a prepared validator runs over many data graphs.
  run_options.shapes_with_targets = &preparation_->report_targets(report::shapes_with_targets);
  VZ_ASSIGN_OR_RETURN(report::ReportOutcome outcome,
                      report::validate_report(*preparation_->shapes_graph, targets, validator.sparql(),
                                              run_options));
  const BlankNodeIdentity& id = identity();
  if (!has_entries(id)) return outcome;
  for (report::ReportResult& r : outcome.results) {
    r.focus = external_term(r.focus);
    r.source_shape = external_term(r.source_shape);
    if (r.result_path) r.result_path = external_term(*r.result_path);
    if (r.value) r.value = external_term(*r.value);
    if (r.source_constraint) r.source_constraint = external_term(*r.source_constraint);
    for (rdf::Term& m : r.messages) m = external_term(m);
    if (r.sparql_diagnostic) relabel_diagnostic(id, *r.sparql_diagnostic);
  }
  // The run ordered by internal labels; order again by what is shown.
  if (options.sort_results && outcome.results.size() > 1) report::sort_report_results(outcome.results);
  return outcome;
}

ConformanceRun EvaluationSession::validate_conformance(const std::vector<std::string>& names) {
  return run_validate_conformance(prepared_validator(), resolve_entry_shape_names(*preparation_, names));
}

FailureSelection EvaluationSession::find_failures(const std::vector<std::string>& names) {
  FailureSelection out = run_find_failures(prepared_validator(), resolve_entry_shape_names(*preparation_, names));
  const BlankNodeIdentity& id = identity();
  for (SelectedPair& pair : out.pairs) {
    // Always from the held focus: mapping a shown label again could turn a
    // data node's own label into a shapes node's fresh one.
    if (has_entries(id)) pair.external_focus = external_term(pair.focus);
    pair.session_token = token_;
  }
  return out;
}

}  // namespace vezuzo::session
