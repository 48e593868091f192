/*
 * Gives session code one name for each direction of a property-path walk and passes the arguments
 * unchanged to the engine's walker.
 */
#include "python/evidence_session/path_walker.h"

namespace vezuzo::python::evidence_session {

TermSet binding_path_forward(const rdf::Graph& graph, const rdf::Term& start, const algebra::Path& path) {
  return checks::walk_path(graph, start, path);
}

TermSet binding_path_inverse(const rdf::Graph& graph, const rdf::Term& start, const algebra::Path& path) {
  return checks::walk_path_inverse(graph, start, path);
}

}  // namespace vezuzo::python::evidence_session
