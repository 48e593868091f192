#include "engine/dataset/blank_node_identity.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace vezuzo::dataset {

BlankNodeIdentity BlankNodeIdentity::build(const FrozenDataset& dataset) {
  BlankNodeIdentity id;
  const TermDictionary& dictionary = dataset.dictionary();
  const BlankNodeMap& fresh = dictionary.fresh_blank_nodes();
  for (const auto& [own, stored] : fresh) {
    id.fresh_to_own.emplace(stored, own);
    id.restored_labels.insert(own);
  }
  // Drawn in label order, not the map's, so that the labels shown are the
  // same in every run.
  std::vector<std::pair<rdf::Term, rdf::Term>> pairs(fresh.begin(), fresh.end());
  std::sort(pairs.begin(), pairs.end());
  base::FlatHashSet<rdf::Term, rdf::TermHash> drawn;
  for (const auto& [own, stored] : pairs) {
    rdf::Term shown = rdf::Term::fresh_blank();
    while (dictionary.find_term_id(shown) || fresh.contains(shown) || drawn.contains(shown))
      shown = rdf::Term::fresh_blank();
    drawn.insert(shown);
    id.outgoing[own] = shown;   // the shapes-graph node that owns the label
    id.outgoing[stored] = own;  // the data node, under its own label again
  }
  for (const auto& [inside, outside] : id.outgoing) id.incoming.emplace(outside, inside);
  return id;
}

rdf::Term relabel_term(const BlankNodeMap& map, const rdf::Term& term) {
  if (!term.is_blank()) return term;
  auto it = map.find(term);
  return it == map.end() ? term : it->second;
}

}  // namespace vezuzo::dataset
