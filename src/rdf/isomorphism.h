#pragma once
// Graph isomorphism up to blank-node renaming, for comparing parsed graphs
// with expected ones. Ground triples must match exactly; blank nodes are
// matched by iterative colour refinement and, for ties, a search whose depth
// is bounded by kMaxIsomorphismChoices and by a memory budget (beyond them
// the answer is false).

#include <cstddef>

#include "rdf/graph.h"

namespace vezuzo::rdf {

inline constexpr std::size_t kMaxIsomorphismChoices = 4096;

bool isomorphic(const Graph& a, const Graph& b);

}  // namespace vezuzo::rdf
