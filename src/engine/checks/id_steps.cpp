/*
 * Scans the triples matching one node and predicate and collects the node at the far end of each,
 * dropping repeats while keeping first-seen order.
 */
#include "engine/checks/id_steps.h"

#include <algorithm>

namespace vezuzo::checks {

void step_ids(const dataset::FrozenDataset& graph, dataset::TermId node, dataset::TermId predicate,
              bool backward, std::vector<dataset::TermId>& out) {
  out.clear();
  dataset::TripleCursor c =
      backward ? graph.scan_pattern({std::nullopt, predicate, node}, std::nullopt)
               : graph.scan_pattern({node, predicate, std::nullopt}, std::nullopt);
  dataset::TermIdSet seen;
  for (dataset::IdTriple t; c.next(t);) {
    const dataset::TermId reached = backward ? t.subject : t.object;
    // Most steps reach a node or two: a linear look-up beats a set until then.
    if (out.size() < 8) {
      if (std::find(out.begin(), out.end(), reached) != out.end()) continue;
      out.push_back(reached);
      // Seeds the set with the eight listed ids, since later look-ups consult the set alone and
      // would otherwise admit them again.
      if (out.size() == 8) seen.insert(out.begin(), out.end());
    } else if (seen.insert(reached).second) {
      out.push_back(reached);
    }
  }
}

}  // namespace vezuzo::checks
