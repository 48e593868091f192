/*
 * Runs the witness search over the focus and value graphs that the session's mode selects, and
 * returns the result with the relabelled schema.
 */
#include "engine/repair/session_witnesses.h"

#include "engine/evidence/witness/witness_runs.h"

namespace vezuzo::repair {

base::Result<SessionWitnesses> session_witnesses(session::EvaluationSession& s,
                                                 const evidence::WitnessLimits& limits) {
  SessionWitnesses out;
  VZ_ASSIGN_OR_RETURN(out.schema, s.relabelled_preparation(s.preparation()->source_schema));
  std::shared_ptr<const rdf::Graph> data = s.evaluated_graph();
  const session::GraphMode mode = s.options().graph_mode;
  // Here one graph serves for both focus selection and value lookups, so the join with the shapes
  // is not built.
  if (!s.separate_data() || mode == session::GraphMode::Data) {
    VZ_ASSIGN_OR_RETURN(out.witnesses, evidence::run_witnesses(*data, *data, *out.schema, limits));
    return out;
  }
  const rdf::Graph joined = s.data_with_shapes_graph();
  const rdf::Graph& focus_graph = mode == session::GraphMode::UnionAll ? joined : *data;
  VZ_ASSIGN_OR_RETURN(out.witnesses,
                      evidence::run_witnesses(focus_graph, joined, *out.schema, limits));
  return out;
}

}  // namespace vezuzo::repair
