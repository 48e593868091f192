#pragma once
// The frozen dataset as the SPARQL evaluator's dataset: quads of the quad
// view of the default graph, of one named graph or of every named graph,
// over the dataset's TermIds. Repeated scans visit matches in the same order
// (every access path of a layer yields ascending (p, s, o)). Interning an
// unknown term (a query constant) adds it to the overlay; it matches nothing.

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/dataset/frozen_dataset.h"
#include "sparql/algebra/variable.h"
#include "sparql/eval/eval_dataset.h"

namespace vezuzo::dataset {

class DatasetEvalView final : public sparql::EvalDataset {
 public:
  explicit DatasetEvalView(FrozenDataset& dataset) : dataset_(dataset) {}

  void scan(std::optional<TermId> s, std::optional<TermId> p, std::optional<TermId> o,
            const sparql::GraphSelector<TermId>& graph, const QuadSink& sink) const override;
  std::size_t estimate(std::optional<TermId> s, std::optional<TermId> p, std::optional<TermId> o,
                       const sparql::GraphSelector<TermId>& graph) const override;
  void named_graphs(const std::function<void(TermId)>& sink) const override;
  // The dictionary's capacity error cannot travel through this interface; it
  // ends the call as an internal error carrying the dictionary's text.
  TermId intern(const rdf::Term& term) override;
  std::optional<TermId> find(const rdf::Term& term) const override;
  rdf::Term term(TermId id) const override;
  const rdf::Term* term_ptr(TermId id) const override { return &dataset_.term_of(id); }
  TermId default_graph_id() const override { return kDefaultGraphId; }

  static constexpr TermId kDefaultGraphId = 0xffffffffu;

 private:
  FrozenDataset& dataset_;
};

// A variable of that name when the SPARQL grammar allows it, else none.
std::optional<sparql::Variable> new_sparql_variable(std::string_view name);

// A native row (slot -> TermId, ascending slots) as named terms; slots past
// the names and unknown ids are left out.
std::vector<std::pair<std::string, rdf::Term>> row_bindings(
    const FrozenDataset& dataset, const std::vector<std::string>& names,
    const std::vector<std::pair<std::uint32_t, TermId>>& row);

}  // namespace vezuzo::dataset
