#pragma once
// What every RDF loader hands back: the graph, the prefixes the document
// declared (Turtle only; each prefix once, with its last namespace) and the
// base IRI it ended with (Turtle: the last one in force; N-Triples: none;
// other syntaxes: the caller's base unchanged).

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "rdf/graph.h"

namespace vezuzo::parse {

struct ParsedRdf {
  std::vector<std::pair<std::string, std::string>> prefixes;
  std::optional<std::string> base;
  rdf::Graph graph;
};

}  // namespace vezuzo::parse
