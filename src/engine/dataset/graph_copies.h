#pragma once
// Graphs out of a frozen dataset and graph combinations: the data view
// materialised as an RDF graph (optionally with blank nodes relabelled),
// the union of two graphs, and a graph with a delta applied. All build new
// graphs and leave their inputs alone; none fails.

#include <vector>

#include "engine/dataset/blank_node_identity.h"
#include "engine/dataset/frozen_dataset.h"
#include "rdf/graph.h"

namespace vezuzo::dataset {

rdf::Graph materialize_graph(const FrozenDataset& dataset, TripleCursor cursor);
// The data view (scan_triples with nothing bound), subjects and objects
// passed through relabel_term with the map.
rdf::Graph materialize_graph_indexed(const FrozenDataset& dataset, const BlankNodeMap& relabel);
// A copy of the larger graph (a on a tie) with the other's triples inserted.
rdf::Graph merge_graphs(const rdf::Graph& a, const rdf::Graph& b);

struct GraphDelta {
  std::vector<rdf::Triple> add;
  std::vector<rdf::Triple> remove;
};
// Removals first, then additions: a triple in both lists is present afterwards.
rdf::Graph apply_ntriples_delta(const rdf::Graph& graph, const GraphDelta& delta);

}  // namespace vezuzo::dataset
