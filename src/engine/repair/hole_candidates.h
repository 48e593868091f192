#pragma once
// Candidate terms for a repair hole, reuse first: terms that already occur
// as subject or object in the data graph (literals too), sorted by N-Triples
// text, then a fresh blank node where a new node is acceptable; cut to the
// limit. Where any node fits and the graph holds more than the limit, the
// literals and the other nodes each keep up to half of it. Bound
// terms are not tested against shapes: a node chosen for a ConformsTo hole
// is built out with a repair tree of its own. Never fails.

#include <cstddef>
#include <vector>

#include "engine/repair/repair_tree.h"
#include "rdf/graph.h"

namespace vezuzo::repair {

inline constexpr std::size_t kDefaultCandidateLimit = 64;

// Every distinct subject and object of the graph once, ascending by
// N-Triples text.
std::vector<rdf::Term> graph_node_candidates(const rdf::Graph& graph);

std::vector<rdf::Term> hole_candidates(const HoleConstraint& constraint, const rdf::Graph& graph,
                                       std::size_t limit = kDefaultCandidateLimit);

}  // namespace vezuzo::repair
