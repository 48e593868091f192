/*
 * Builds new RDF graphs from a dataset's cursors or from other graphs. Both public materialize
 * calls run one loop that turns identifier triples back into terms, and differ only in the cursor
 * and in whether a blank node map is given. Copies and merges add their counts to the profile;
 * applying a delta does not.
 */
#include "engine/dataset/graph_copies.h"

namespace vezuzo::dataset {

namespace {
rdf::Graph materialize(const FrozenDataset& dataset, TripleCursor cursor, const BlankNodeMap* relabel) {
  rdf::Graph graph;
  for (IdTriple t; cursor.next(t);) {
    // Subject and object are copied because relabelling may replace them; the predicate stays a
    // reference to the dataset's own term, since it is not relabelled.
    rdf::Term s = dataset.term_of(t.subject);
    const rdf::Term& p = dataset.term_of(t.predicate);
    rdf::Term o = dataset.term_of(t.object);
    VZ_CHECK(s.is_iri() || s.is_blank(), "a frozen triple's subject is an IRI or a blank node");
    VZ_CHECK(p.is_iri(), "a frozen triple's predicate is an IRI");
    if (relabel) {
      s = relabel_term(*relabel, s);
      o = relabel_term(*relabel, o);
    }
    graph.insert(s, p, o);
  }
  update_profile([&](Profile& p) {
    p.graph_copies += 1;
    p.copied_triples += graph.size();
  });
  return graph;
}
}  // namespace

rdf::Graph materialize_graph(const FrozenDataset& dataset, TripleCursor cursor) {
  return materialize(dataset, cursor, nullptr);
}

rdf::Graph materialize_graph_indexed(const FrozenDataset& dataset, const BlankNodeMap& relabel) {
  return materialize(dataset, dataset.scan_triples({}), &relabel);
}

rdf::Graph merge_graphs(const rdf::Graph& a, const rdf::Graph& b) {
  const bool a_larger = a.size() >= b.size();
  rdf::Graph merged = a_larger ? a : b;
  for (const rdf::Triple& t : a_larger ? b : a) merged.insert(t);
  update_profile([&](Profile& p) {
    p.graph_merges += 1;
    p.merged_triples += merged.size();
  });
  return merged;
}

rdf::Graph apply_ntriples_delta(const rdf::Graph& graph, const GraphDelta& delta) {
  rdf::Graph out = graph;
  for (const rdf::Triple& t : delta.remove) out.erase(t);
  for (const rdf::Triple& t : delta.add) out.insert(t);
  return out;
}

}  // namespace vezuzo::dataset
