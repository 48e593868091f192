#pragma once
// An in-memory quad store answering the evaluator's dataset interface over
// 32-bit ids. Each graph keeps its triples in three sorted orders (SPO, POS,
// OSP), rebuilt lazily after additions, so every pattern is one binary-search
// range. Duplicate quads collapse. Not safe for concurrent writes; reads after
// the last write may run on many threads only once indexes are built (call
// freeze()).

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "rdf/id_table.h"
#include "rdf/triple.h"
#include "sparql/eval/eval_dataset.h"

namespace vezuzo::sparql {

class MemoryStore final : public EvalDataset {
 public:
  MemoryStore();
  ~MemoryStore() override;
  MemoryStore(MemoryStore&&) noexcept;
  MemoryStore& operator=(MemoryStore&&) noexcept;

  // A null graph term means the default graph.
  void add(const rdf::Term& s, const rdf::Term& p, const rdf::Term& o,
           const rdf::Term& graph = rdf::Term());
  void add(const rdf::Triple& t, const rdf::Term& graph = rdf::Term()) {
    add(t.subject, t.predicate, t.object, graph);
  }
  void add_ids(TermId s, TermId p, TermId o, TermId graph);
  // Makes an empty named graph exist (FROM NAMED of an empty document).
  void ensure_graph(const rdf::Term& graph);
  // Builds every pending index now.
  void freeze() const;
  std::size_t size() const;
  // Distinct terms held (the data's and any interned by a caller).
  std::size_t term_count() const { return terms_.size() - 1; }

  void scan(std::optional<TermId> s, std::optional<TermId> p, std::optional<TermId> o,
            const GraphSelector<TermId>& graph, const QuadSink& sink) const override;
  std::size_t estimate(std::optional<TermId> s, std::optional<TermId> p,
                       std::optional<TermId> o,
                       const GraphSelector<TermId>& graph) const override;
  void named_graphs(const std::function<void(TermId)>& sink) const override;
  TermId intern(const rdf::Term& term) override;
  std::optional<TermId> find(const rdf::Term& term) const override;
  void prefetch(std::size_t term_hash) const override { slots_.prefetch(term_hash); }
  rdf::Term term(TermId id) const override;
  const rdf::Term* term_ptr(TermId id) const override;
  TermId default_graph_id() const override { return 0; }

 private:
  struct GraphIndex;
  GraphIndex* graph_index(TermId g, bool create);
  const GraphIndex* graph_index(TermId g) const;

  std::optional<TermId> find(const rdf::Term& term, std::size_t hash) const;

  std::vector<rdf::Term> terms_;  // id 0 is the default graph marker
  // The ids of terms_ by hash: a miss usually reads one slot and no term.
  rdf::IdTable slots_;
  std::map<TermId, std::unique_ptr<GraphIndex>> graphs_;  // 0 = default graph
};

}  // namespace vezuzo::sparql
