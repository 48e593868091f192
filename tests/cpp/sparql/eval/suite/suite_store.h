#pragma once
// The dataset the evaluation suite runs its queries over, made from the
// graphs a test names. Each suite binary links one maker: the in-memory
// store, or another dataset implementation run over the same tests.

#include <memory>
#include <utility>
#include <vector>

#include "rdf/graph.h"
#include "sparql/eval/eval_dataset.h"

namespace vezuzo::sparql::suite {

struct SuiteGraphs {
  rdf::Graph default_graph;
  // Named graphs, each name once (an empty graph still exists).
  std::vector<std::pair<rdf::Term, rdf::Graph>> named;

  rdf::Graph& named_graph(const rdf::Term& name) {
    for (auto& [n, g] : named)
      if (n == name) return g;
    return named.emplace_back(name, rdf::Graph()).second;
  }
};

std::unique_ptr<EvalDataset> make_suite_store(const SuiteGraphs& graphs);

}  // namespace vezuzo::sparql::suite
