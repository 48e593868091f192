#pragma once
// A session's two-way map between the blank nodes inside its dataset and the
// ones shown outside. When a separately given data graph used a blank-node
// label the shapes graph also uses, the data node was interned under a fresh
// node; outside, the data node keeps its own label and the shapes-graph node
// of that label is shown under a fresh label that collides with nothing.

#include "engine/dataset/frozen_dataset.h"

namespace vezuzo::dataset {

struct BlankNodeIdentity {
  BlankNodeMap outgoing;      // dataset blank node -> blank node shown outside
  BlankNodeMap incoming;      // the inverse of outgoing
  BlankNodeMap fresh_to_own;  // fresh node -> the data graph's own node
  base::FlatHashSet<rdf::Term, rdf::TermHash> restored_labels;

  static BlankNodeIdentity build(const FrozenDataset& dataset);
};

// The mapped blank node when the map has the term; every other term unchanged.
rdf::Term relabel_term(const BlankNodeMap& map, const rdf::Term& term);

}  // namespace vezuzo::dataset
