/*
 * Walks property paths over a dataset's graph access or an in-memory graph, in either direction.
 * Two step types hide the difference between the graphs, and walk_path_with does the walking on
 * top of them; its last argument is true for the inverse walk. Steps add to the set they are given
 * and do not clear it.
 */
#include "engine/executor/path_walker.h"

namespace vezuzo::executor {

void GraphAccessSteps::forward(const rdf::Term& node, const rdf::Term& predicate, NodeSet& out) const {
  NodeSet step = graph.objects(node, predicate);
  // An empty target takes the whole set by move, which saves copying each term; otherwise the two
  // are merged. Either way the result is the union.
  if (out.empty()) {
    out = std::move(step);
  } else {
    out.insert(step.begin(), step.end());
  }
}

void GraphAccessSteps::backward(const rdf::Term& node, const rdf::Term& predicate, NodeSet& out) const {
  // subjects takes the predicate first, unlike objects.
  NodeSet step = graph.subjects(predicate, node);
  if (out.empty()) {
    out = std::move(step);
  } else {
    out.insert(step.begin(), step.end());
  }
}

void InMemoryGraphSteps::forward(const rdf::Term& node, const rdf::Term& predicate, NodeSet& out) const {
  // A literal cannot be a subject in RDF, so there is nothing to look up.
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
  // The object goes first here, because backward starts from the node it is given.
  InMemoryGraphSteps{graph}.backward(object, predicate, out);
  return out;
}

}  // namespace vezuzo::executor
