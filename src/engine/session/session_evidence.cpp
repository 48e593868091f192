// The session's explanations and evidence runs: the validator's results,
// shown in the caller's blank-node labels.

#include <algorithm>
#include <utility>

#include "engine/session/entry_names.h"
#include "engine/session/session.h"

namespace vezuzo::session {

base::Result<EvaluationSession::Explanation> EvaluationSession::explain_pair(
    const SelectedPair& pair, bool with_progress, const evidence::EvidenceLimits& limits) {
  // Only this session's own token counts: the same content from another
  // session (even one derived from this by a delta) does not.
  if (!pair.session_token || pair.session_token.get() != token_.get()) return Explanation();
  VZ_TRY(prepare());
  VZ_ASSIGN_OR_RETURN(std::vector<evidence::StatementEvaluation> records,
                      explain_canonical_pair(prepared_validator(), pair, with_progress, limits));
  VZ_ASSIGN_OR_RETURN(records, relabel_evidence_blank_nodes(identity(), std::move(records)));
  return Explanation(std::move(records));
}

base::Result<EvaluationSession::Explanation> EvaluationSession::explain(
    const SelectedPair& pair, const evidence::EvidenceLimits& limits) {
  return explain_pair(pair, true, limits);
}

base::Result<EvaluationSession::Explanation> EvaluationSession::explain_canonical(
    const SelectedPair& pair, const evidence::EvidenceLimits& limits) {
  return explain_pair(pair, false, limits);
}

base::Result<evidence::EvidenceRun> EvaluationSession::run_evidence(const EvidenceRunOptions& options,
                                                                    bool with_progress) {
  VZ_TRY(check_entry_shape_names(*preparation_, options.entry_shape_names));
  EvidenceRunOptions resolved = options;
  resolved.entry_shape_names = resolve_entry_shape_names(*preparation_, options.entry_shape_names);
  VZ_TRY(prepare());
  VZ_ASSIGN_OR_RETURN(evidence::EvidenceRun run,
                      session::run_evidence(prepared_validator(), resolved, with_progress));
  const BlankNodeIdentity& id = identity();
  if (!has_entries(id)) return run;
  VZ_ASSIGN_OR_RETURN(run, relabel_evidence_run(id, std::move(run)));
  // The run ordered foci by their internal labels; order by what is shown.
  if (options.sort_results)
    for (auto& statement : run.statements)
      sort_by_focus_text(statement.selected_foci);
  return run;
}

}  // namespace vezuzo::session
