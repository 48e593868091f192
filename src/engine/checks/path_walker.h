#pragma once
// Property paths walked from one node: walk_path gives the nodes reached from
// the start along the path, walk_path_inverse the nodes from which the start
// is reached, over a GraphAccess, the frozen dataset or an in-memory RDF graph. Results are sets
// in no defined order; callers that need an order sort. Nothing fails: a
// term the graph does not hold reaches nothing. Walks of any path depth and
// any chain length run off the call stack (path_walk_engine.h).

#include "algebra/path.h"
#include "engine/dataset/access.h"
#include "engine/checks/path_walk_engine.h"
#include "rdf/graph.h"
#include "rdf/term.h"

namespace vezuzo::dataset {
class FrozenDataset;
}

namespace vezuzo::checks {

NodeSet walk_path(const dataset::GraphAccess& graph, const rdf::Term& start, const algebra::Path& path);
NodeSet walk_path_inverse(const dataset::GraphAccess& graph, const rdf::Term& start,
                          const algebra::Path& path);

// The frozen dataset's own steps, called without the interface's dispatch.
NodeSet walk_path(const dataset::FrozenDataset& graph, const rdf::Term& start, const algebra::Path& path);
NodeSet walk_path_inverse(const dataset::FrozenDataset& graph, const rdf::Term& start,
                          const algebra::Path& path);

NodeSet walk_path(const rdf::Graph& graph, const rdf::Term& start, const algebra::Path& path);
NodeSet walk_path_inverse(const rdf::Graph& graph, const rdf::Term& start, const algebra::Path& path);

// The single steps over an in-memory graph; a literal subject reaches nothing.
NodeSet graph_objects_step(const rdf::Graph& graph, const rdf::Term& subject, const rdf::Term& predicate);
NodeSet graph_subjects_step(const rdf::Graph& graph, const rdf::Term& predicate, const rdf::Term& object);

// Steps for walk_path_from over a GraphAccess and over an in-memory graph.
struct GraphAccessSteps {
  const dataset::GraphAccess& graph;
  void forward(const rdf::Term& node, const rdf::Term& predicate, NodeSet& out) const;
  void backward(const rdf::Term& node, const rdf::Term& predicate, NodeSet& out) const;
};

struct FrozenDatasetSteps {
  const dataset::FrozenDataset& graph;
  void forward(const rdf::Term& node, const rdf::Term& predicate, NodeSet& out) const;
  void backward(const rdf::Term& node, const rdf::Term& predicate, NodeSet& out) const;
};

struct InMemoryGraphSteps {
  const rdf::Graph& graph;
  void forward(const rdf::Term& node, const rdf::Term& predicate, NodeSet& out) const;
  void backward(const rdf::Term& node, const rdf::Term& predicate, NodeSet& out) const;
};

}  // namespace vezuzo::checks
