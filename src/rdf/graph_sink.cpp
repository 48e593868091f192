/*
 * Puts default-graph quads straight into the graph, answers success for the others too, and finds
 * prefixes by linear search, so a redeclaration overwrites in place.
 */
#include "rdf/graph_sink.h"

namespace vezuzo::rdf {

base::Status GraphSink::on_quad(Quad&& quad) {
  if (quad.in_default_graph()) graph_.insert(std::move(quad).triple());
  return {};
}

void GraphSink::on_prefix(std::string_view prefix, std::string_view namespace_iri) {
  for (auto& [name, iri] : prefixes_) {
    if (name == prefix) {
      iri = std::string(namespace_iri);
      return;
    }
  }
  prefixes_.emplace_back(std::string(prefix), std::string(namespace_iri));
}

}  // namespace vezuzo::rdf
