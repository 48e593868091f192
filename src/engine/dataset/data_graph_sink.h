#pragma once
// Reads a data graph straight into a frozen dataset: a reader's quads are
// interned as they arrive, so no RDF graph is built in between. Named-graph
// quads are dropped, as when loading into a graph. The first interning error
// (dictionary capacity) ends the read.

#include <array>
#include <memory>
#include <vector>

#include "engine/dataset/frozen_dataset.h"
#include "rdf/read/quad_sink.h"

namespace vezuzo::dataset {

class DataGraphSink final : public rdf::QuadSink {
 public:
  base::Status on_quad(rdf::Quad&& quad) override;
  // The dataset of everything read; the sink is spent afterwards.
  std::unique_ptr<FrozenDataset> finish();

 private:
  base::Result<TermId> intern(const rdf::Term& term);

  // The reader hands out one node for an IRI it saw lately; remembering the
  // identifier of each such node skips the dictionary lookup. Each slot holds
  // its node, so an address cannot come back as another term.
  struct Remembered {
    rdf::Term term;
    TermId id = 0;
  };
  std::array<Remembered, 1024> remembered_;
  TermDictionary dictionary_;
  std::vector<IdTriple> triples_;
};

}  // namespace vezuzo::dataset
