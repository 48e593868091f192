// The evaluation suite over the in-memory store.
#include "sparql/eval/store/memory_store.h"
#include "sparql/eval/suite/suite_store.h"

namespace vezuzo::sparql::suite {

std::unique_ptr<EvalDataset> make_suite_store(const SuiteGraphs& graphs) {
  auto store = std::make_unique<MemoryStore>();
  for (const auto& t : graphs.default_graph) store->add(t);
  for (const auto& [name, graph] : graphs.named) {
    // Done before the triples are added, so a named graph that has none still exists in the store
    // and a query can find it.
    store->ensure_graph(name);
    for (const auto& t : graph) store->add(t, name);
  }
  return store;
}

}  // namespace vezuzo::sparql::suite
