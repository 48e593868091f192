#pragma once
// Turtle output: the given prefix declarations, then the triples grouped by
// subject (subjects in order of first appearance) with ';' and ','. An IRI is
// written as a prefixed name only when its local part is a plain PN_LOCAL
// (ASCII letters, digits, '_', '-', inner '.'); otherwise as <iri>. Cannot fail.

#include <string>
#include <utility>
#include <vector>

#include "rdf/graph.h"

namespace vezuzo::rdf {

std::string write_turtle(const Graph& graph,
                         const std::vector<std::pair<std::string, std::string>>& prefixes);

}  // namespace vezuzo::rdf
