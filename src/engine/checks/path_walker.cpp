/*
 * Adapts three kinds of graph to the single-step calls that walk_path_with makes. Each Steps type
 * answers a forward step, with the node as subject, and a backward step, with the node as object,
 * by adding to the caller's set. The walks differ only in the Steps type and in the final flag,
 * which is true for the inverse. A Steps object holds just a reference, so its graph must outlive
 * it.
 */
#include "engine/checks/path_walker.h"

#include "engine/dataset/frozen_dataset.h"

namespace vezuzo::checks {
namespace {

// An empty out takes over the step's set whole, which saves inserting term by term. Otherwise the
// terms are added and duplicates collapse: out {a} with step {a, b} gives {a, b}.
void merge_into(NodeSet step, NodeSet& out) {
  if (out.empty()) {
    out = std::move(step);
  } else {
    out.insert(step.begin(), step.end());
  }
}

}  // namespace

void GraphAccessSteps::forward(const rdf::Term& node, const rdf::Term& predicate, NodeSet& out) const {
  merge_into(graph.objects(node, predicate), out);
}

void GraphAccessSteps::backward(const rdf::Term& node, const rdf::Term& predicate, NodeSet& out) const {
  // The node goes last because subjects takes the predicate first and then the object.
  merge_into(graph.subjects(predicate, node), out);
}

void FrozenDatasetSteps::forward(const rdf::Term& node, const rdf::Term& predicate, NodeSet& out) const {
  merge_into(dataset::graph_access_objects(graph, node, predicate), out);
}

void FrozenDatasetSteps::backward(const rdf::Term& node, const rdf::Term& predicate, NodeSet& out) const {
  merge_into(dataset::graph_access_subjects(graph, predicate, node), out);
}

void InMemoryGraphSteps::forward(const rdf::Term& node, const rdf::Term& predicate, NodeSet& out) const {
  // RDF allows no literal as a subject, so the lookup is skipped and out keeps what earlier steps
  // put there.
  if (node.is_literal()) return;
  for (const rdf::Triple& t : graph.with_subject_predicate(node, predicate)) out.insert(t.object);
}

void InMemoryGraphSteps::backward(const rdf::Term& node, const rdf::Term& predicate, NodeSet& out) const {
  for (const rdf::Triple& t : graph.with_predicate_object(predicate, node)) out.insert(t.subject);
}

NodeSet walk_path(const dataset::GraphAccess& graph, const rdf::Term& start, const algebra::Path& path) {
  return walk_path_with(GraphAccessSteps{graph}, start, path, false);
}

NodeSet walk_path_inverse(const dataset::GraphAccess& graph, const rdf::Term& start,
                          const algebra::Path& path) {
  return walk_path_with(GraphAccessSteps{graph}, start, path, true);
}

NodeSet walk_path(const dataset::FrozenDataset& graph, const rdf::Term& start, const algebra::Path& path) {
  return walk_path_with(FrozenDatasetSteps{graph}, start, path, false);
}

NodeSet walk_path_inverse(const dataset::FrozenDataset& graph, const rdf::Term& start,
                          const algebra::Path& path) {
  return walk_path_with(FrozenDatasetSteps{graph}, start, path, true);
}

NodeSet walk_path(const rdf::Graph& graph, const rdf::Term& start, const algebra::Path& path) {
  return walk_path_with(InMemoryGraphSteps{graph}, start, path, false);
}

NodeSet walk_path_inverse(const rdf::Graph& graph, const rdf::Term& start, const algebra::Path& path) {
  return walk_path_with(InMemoryGraphSteps{graph}, start, path, true);
}

NodeSet graph_objects_step(const rdf::Graph& graph, const rdf::Term& subject, const rdf::Term& predicate) {
  NodeSet out;
  InMemoryGraphSteps{graph}.forward(subject, predicate, out);
  return out;
}

NodeSet graph_subjects_step(const rdf::Graph& graph, const rdf::Term& predicate, const rdf::Term& object) {
  NodeSet out;
  // The arguments change places: backward wants the node it starts from first, which here is the
  // object.
  InMemoryGraphSteps{graph}.backward(object, predicate, out);
  return out;
}

}  // namespace vezuzo::checks
