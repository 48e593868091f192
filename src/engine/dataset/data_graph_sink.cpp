#include "engine/dataset/data_graph_sink.h"

namespace vezuzo::dataset {

base::Result<TermId> DataGraphSink::intern(const rdf::Term& term) {
  const auto node = reinterpret_cast<std::uintptr_t>(term.node_identity());
  Remembered& slot = remembered_[(node >> 4) % remembered_.size()];
  if (slot.term.node_identity() == term.node_identity()) return slot.id;
  VZ_ASSIGN_OR_RETURN(TermId id, dictionary_.intern_term(term));
  slot.term = term;
  slot.id = id;
  return id;
}

base::Status DataGraphSink::on_quad(rdf::Quad&& quad) {
  if (!quad.graph.is_null()) return {};
  VZ_ASSIGN_OR_RETURN(TermId s, intern(quad.subject));
  VZ_ASSIGN_OR_RETURN(TermId p, intern(quad.predicate));
  VZ_ASSIGN_OR_RETURN(TermId o, intern(quad.object));
  triples_.push_back({s, p, o});
  return {};
}

std::unique_ptr<FrozenDataset> DataGraphSink::finish() {
  remembered_ = {};
  return FrozenDataset::freeze_interned(std::move(dictionary_), std::move(triples_));
}

}  // namespace vezuzo::dataset
