#pragma once
// A dataset that forwards everything to a memory store and counts the quads
// its scans hand out, for tests that bound how much an evaluation reads.

#include <cstddef>
#include <functional>
#include <optional>

#include "sparql/eval/store/memory_store.h"

namespace vezuzo::testing {

class CountingDataset final : public sparql::EvalDataset {
 public:
  using TermId = sparql::TermId;

  explicit CountingDataset(sparql::MemoryStore& inner) : inner_(inner) {}
  void scan(std::optional<TermId> s, std::optional<TermId> p, std::optional<TermId> o,
            const sparql::GraphSelector<TermId>& graph, const QuadSink& sink) const override {
    inner_.scan(s, p, o, graph, [&](const Quad& q) {
      ++visited;
      return sink(q);
    });
  }
  std::size_t estimate(std::optional<TermId> s, std::optional<TermId> p, std::optional<TermId> o,
                       const sparql::GraphSelector<TermId>& graph) const override {
    return inner_.estimate(s, p, o, graph);
  }
  void named_graphs(const std::function<void(TermId)>& sink) const override { inner_.named_graphs(sink); }
  TermId intern(const rdf::Term& term) override { return inner_.intern(term); }
  std::optional<TermId> find(const rdf::Term& term) const override { return inner_.find(term); }
  rdf::Term term(TermId id) const override { return inner_.term(id); }
  TermId default_graph_id() const override { return inner_.default_graph_id(); }

  // Quads handed out so far; tests reset it between runs.
  mutable std::size_t visited = 0;

 private:
  sparql::MemoryStore& inner_;
};

}  // namespace vezuzo::testing
