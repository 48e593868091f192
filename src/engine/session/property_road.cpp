// The session's property-witness road: the values each property shape bound
// at the conforming focus nodes, shown in the caller's blank-node labels.

#include <utility>

#include "engine/session/session.h"

namespace vezuzo::session {

base::Result<std::vector<evidence::PropertyWitness>> EvaluationSession::property_witnesses(
    const std::optional<algebra::Path>& key_path, const ValidationOptions& options) {
  VZ_TRY(prepare());
  PreparedEvidenceValidator& validator = prepared_validator();
  dataset::DatasetTargetAccess targets = validator.targets();
  VZ_ASSIGN_OR_RETURN(std::vector<evidence::PropertyWitness> witnesses,
                      evidence::collect_property_witnesses(
                          *preparation_->shapes_graph, targets, validator.sparql(), key_path,
                          report_options(options, options_.strict)));
  const BlankNodeIdentity& id = identity();
  if (!has_entries(id)) return witnesses;
  for (evidence::PropertyWitness& w : witnesses) {
    w.focus = external_term(w.focus);
    w.shape = external_term(w.shape);
    w.key = external_term(w.key);
    for (rdf::Term& v : w.values) v = external_term(v);
  }
  return witnesses;
}

}  // namespace vezuzo::session
