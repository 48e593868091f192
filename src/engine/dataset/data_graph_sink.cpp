/*
 * Turns a reader's triples into identifier triples plus the dictionary that explains them. Terms
 * pass through intern, which keeps recently seen nodes in a fixed table in front of the
 * dictionary. The remembered identifiers belong to the current dictionary, so restart and take
 * clear both together.
 */
#include "engine/dataset/data_graph_sink.h"

namespace vezuzo::dataset {

rdf::Graph graph_of(const InternedGraph& interned) {
  rdf::Graph graph;
  const TermDictionary& terms = interned.dictionary;
  graph.reserve(interned.triples.size());
  // The lookups are dereferenced unchecked, so every identifier must come from this same
  // dictionary.
  for (const IdTriple& t : interned.triples)
    graph.insert(*terms.term_at(t.subject), *terms.term_at(t.predicate), *terms.term_at(t.object));
  return graph;
}

base::Result<TermId> DataGraphSink::intern(const rdf::Term& term) {
  // Each literal is a node of its own: remembering one would only push out an IRI.
  if (term.is_literal()) return graph_.dictionary.intern_term(term);
  const auto node = reinterpret_cast<std::uintptr_t>(term.node_identity());
  // Shifting drops low address bits, which alignment leaves mostly alike. Address 0x5040 becomes
  // 0x504, or 1284, and lands in slot 260 of 1024. A colliding node simply replaces the slot's
  // content.
  Remembered& slot = remembered_[(node >> 4) % remembered_.size()];
  if (slot.term.node_identity() == term.node_identity()) return slot.id;
  VZ_ASSIGN_OR_RETURN(TermId id, graph_.dictionary.intern_term(term));
  slot.term = term;
  slot.id = id;
  return id;
}

base::Status DataGraphSink::on_quad(rdf::Quad&& quad) {
  // Success is returned for a skipped quad, so the read goes on.
  if (!quad.graph.is_null()) return {};
  return on_triple(quad.subject, quad.predicate, quad.object);
}

base::Status DataGraphSink::on_triple(const rdf::Term& subject, const rdf::Term& predicate,
                                      const rdf::Term& object) {
  VZ_ASSIGN_OR_RETURN(TermId s, intern(subject));
  VZ_ASSIGN_OR_RETURN(TermId p, intern(predicate));
  VZ_ASSIGN_OR_RETURN(TermId o, intern(object));
  // Reached only when all three terms have identifiers, so a failed interning never leaves a
  // partial triple.
  graph_.triples.push_back({s, p, o});
  return {};
}

base::Status DataGraphSink::on_literal_triple(const rdf::Term& subject, const rdf::Term& predicate,
                                             const rdf::LiteralView& object) {
  VZ_ASSIGN_OR_RETURN(TermId s, intern(subject));
  VZ_ASSIGN_OR_RETURN(TermId p, intern(predicate));
  VZ_ASSIGN_OR_RETURN(TermId o, graph_.dictionary.intern_literal(object));
  graph_.triples.push_back({s, p, o});
  return {};
}

void DataGraphSink::restart() {
  remembered_ = {};
  graph_ = InternedGraph();
}

InternedGraph DataGraphSink::take() {
  remembered_ = {};
  return std::move(graph_);
}

std::unique_ptr<FrozenDataset> DataGraphSink::finish() {
  InternedGraph graph = take();
  return FrozenDataset::freeze_interned(std::move(graph.dictionary), std::move(graph.triples));
}

}  // namespace vezuzo::dataset
