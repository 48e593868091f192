/*
 * Picks the focus graph and the value graph from the session's mode and runs the failure explainer
 * over them.
 */
#include "engine/repair/session_failures.h"

#include "engine/evidence/explain/explain_runs.h"

namespace vezuzo::repair {

base::Result<SessionFailures> session_failures(session::EvaluationSession& s,
                                                 const evidence::EvidenceLimits& limits) {
  SessionFailures out;
  VZ_ASSIGN_OR_RETURN(out.schema, s.relabelled_preparation(s.preparation()->source_schema));
  std::shared_ptr<const rdf::Graph> data = s.evaluated_graph();
  const session::GraphMode mode = s.options().graph_mode;
  if (!s.separate_data() || mode == session::GraphMode::Data) {
    VZ_ASSIGN_OR_RETURN(out.witnesses, evidence::explain_failures(*data, *data, *out.schema, limits));
    return out;
  }
  // focus_graph below may be a reference to this local or to *data, so both have to stay alive
  // until explain_failures returns its result.
  const rdf::Graph joined = s.data_with_shapes_graph();
  const rdf::Graph& focus_graph = mode == session::GraphMode::UnionAll ? joined : *data;
  VZ_ASSIGN_OR_RETURN(out.witnesses,
                      evidence::explain_failures(focus_graph, joined, *out.schema, limits));
  return out;
}

}  // namespace vezuzo::repair
