#pragma once
// Reading a data graph straight into identifiers: a reader's quads are
// interned as they arrive, so no RDF graph is built in between. Named-graph
// quads are dropped, as when loading into a graph. The first interning error
// (dictionary capacity) ends the read. The result, an InternedGraph, is
// frozen over a preparation's shapes graph later
// (FrozenDataset::freeze_with_shapes_graph) or on its own (finish).

#include <array>
#include <memory>
#include <vector>

#include "engine/dataset/frozen_dataset.h"
#include "parse/rdf_target.h"

namespace vezuzo::dataset {

// The RDF graph an interned graph stands for: its triples inserted in order.
rdf::Graph graph_of(const InternedGraph& graph);

class DataGraphSink final : public parse::RdfTarget {
 public:
  base::Status on_quad(rdf::Quad&& quad) override;
  base::Status on_literal_triple(const rdf::Term& subject, const rdf::Term& predicate,
                                 const rdf::LiteralView& object) override;
  base::Status on_triple(const rdf::Term& subject, const rdf::Term& predicate,
                         const rdf::Term& object) override;
  void restart() override;
  // What was read; the sink is spent afterwards.
  InternedGraph take();
  // The dataset of everything read; the sink is spent afterwards.
  std::unique_ptr<FrozenDataset> finish();

 private:
  base::Result<TermId> intern(const rdf::Term& term);

  // The reader hands out one node for an IRI it saw lately (and for each
  // blank node); remembering the identifier of each such node skips the
  // dictionary lookup. Each slot holds
  // its node, so an address cannot come back as another term.
  struct Remembered {
    rdf::Term term;
    TermId id = 0;
  };
  std::array<Remembered, 1024> remembered_;
  InternedGraph graph_;
};

}  // namespace vezuzo::dataset
