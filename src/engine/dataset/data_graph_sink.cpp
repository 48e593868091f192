#include "engine/dataset/data_graph_sink.h"

namespace vezuzo::dataset {

base::Status DataGraphSink::on_quad(rdf::Quad&& quad) {
  if (!quad.graph.is_null()) return {};
  VZ_ASSIGN_OR_RETURN(TermId s, dictionary_.intern_term(quad.subject));
  VZ_ASSIGN_OR_RETURN(TermId p, dictionary_.intern_term(quad.predicate));
  VZ_ASSIGN_OR_RETURN(TermId o, dictionary_.intern_term(quad.object));
  triples_.push_back({s, p, o});
  return {};
}

std::unique_ptr<FrozenDataset> DataGraphSink::finish() {
  return FrozenDataset::freeze_interned(std::move(dictionary_), std::move(triples_));
}

}  // namespace vezuzo::dataset
