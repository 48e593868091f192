#pragma once
// Runs the evaluator over a dataset whose ids are of another type (64-bit
// ids, handles): each foreign id met gets a dense 32-bit id on first sight,
// kept for the adapter's lifetime, and calls are forwarded. The adapter
// refers to the wrapped dataset, which must outlive it. Past 2^32 - 2
// distinct ids an id cannot be given and the call is an internal error.

#include <limits>
#include <unordered_map>
#include <vector>

#include "base/result.h"
#include "sparql/eval/eval_dataset.h"

namespace vezuzo::sparql {

template <class Id, class IdHash = std::hash<Id>>
class DenseIdAdapter final : public EvalDataset {
 public:
  explicit DenseIdAdapter(BasicEvalDataset<Id>& inner) : inner_(inner) {
    foreign_.push_back(inner_.default_graph_id());  // dense 0 is the default graph
    dense_.emplace(inner_.default_graph_id(), 0);
  }

  void scan(std::optional<TermId> s, std::optional<TermId> p, std::optional<TermId> o,
            const GraphSelector<TermId>& graph, const QuadSink& sink) const override {
    inner_.scan(to_foreign(s), to_foreign(p), to_foreign(o), to_foreign(graph),
                [&](const typename BasicEvalDataset<Id>::Quad& q) {
                  return sink(Quad{to_dense(q.subject), to_dense(q.predicate), to_dense(q.object),
                                   to_dense(q.graph)});
                });
  }
  std::size_t estimate(std::optional<TermId> s, std::optional<TermId> p, std::optional<TermId> o,
                       const GraphSelector<TermId>& graph) const override {
    return inner_.estimate(to_foreign(s), to_foreign(p), to_foreign(o), to_foreign(graph));
  }
  void named_graphs(const std::function<void(TermId)>& sink) const override {
    inner_.named_graphs([&](Id g) { sink(to_dense(g)); });
  }
  TermId intern(const rdf::Term& term) override { return to_dense(inner_.intern(term)); }
  std::optional<TermId> find(const rdf::Term& term) const override {
    auto id = inner_.find(term);
    if (!id) return std::nullopt;
    return to_dense(*id);
  }
  rdf::Term term(TermId id) const override { return inner_.term(foreign(id)); }
  TermId default_graph_id() const override { return 0; }

 private:
  Id foreign(TermId id) const {
    VZ_CHECK(id < foreign_.size(), "dense id handed out by this adapter");
    return foreign_[id];
  }
  std::optional<Id> to_foreign(std::optional<TermId> id) const {
    if (!id) return std::nullopt;
    return foreign(*id);
  }
  GraphSelector<Id> to_foreign(const GraphSelector<TermId>& g) const {
    return GraphSelector<Id>{g.scope, g.scope == GraphScope::Named ? foreign(g.name) : Id{}};
  }
  // Ids are handed out lazily, also from const calls: the maps are a cache.
  TermId to_dense(const Id& id) const {
    auto [it, inserted] = dense_.try_emplace(id, static_cast<TermId>(foreign_.size()));
    if (inserted) {
      VZ_CHECK(foreign_.size() < std::numeric_limits<TermId>::max() - 1, "dense id space left");
      foreign_.push_back(id);
    }
    return it->second;
  }

  BasicEvalDataset<Id>& inner_;
  mutable std::vector<Id> foreign_;
  mutable std::unordered_map<Id, TermId, IdHash> dense_;
};

}  // namespace vezuzo::sparql
