#pragma once
// N-Triples output: one triple per line in the graph's order, terms in their
// canonical N-Triples form (see Term::append_ntriples). Cannot fail.

#include <string>

#include "rdf/graph.h"
#include "rdf/triple.h"

namespace vezuzo::rdf {

void append_ntriples_triple(std::string& out, const Triple& triple);
std::string write_ntriples(const Graph& graph);

}  // namespace vezuzo::rdf
