#pragma once
// The property-path walks of the session's introspection: the terms reached
// from a start term along a path over an in-memory graph (forward), or the
// terms from which the start is reached (inverse). The engine's walker does
// the work on an explicit stack, so neither a deeply nested path nor a long
// chain in the data deepens the call stack; a closure includes its start
// and ends on cycles. A literal start reaches nothing over a predicate step.
// Nothing fails.

#include "algebra/path.h"
#include "engine/checks/path_walker.h"
#include "rdf/graph.h"
#include "rdf/term.h"

namespace vezuzo::python::evidence_session {

using TermSet = checks::NodeSet;

TermSet binding_path_forward(const rdf::Graph& graph, const rdf::Term& start, const algebra::Path& path);
TermSet binding_path_inverse(const rdf::Graph& graph, const rdf::Term& start, const algebra::Path& path);

}  // namespace vezuzo::python::evidence_session
