// The SPARQL evaluation suite over a frozen dataset instead of the in-memory
// store: the same tests must give the same results.
#include "engine/dataset/eval_view.h"
#include "sparql/eval/suite/suite_store.h"

namespace vezuzo::sparql::suite {

namespace {
// Presents a frozen dataset as the EvalDataset the suite runs on, by forwarding each call to one
// view over it. The store adds no lookup logic of its own, so identifiers and scan order are
// whatever the view gives.
class FrozenSuiteStore final : public EvalDataset {
 public:
  explicit FrozenSuiteStore(std::unique_ptr<dataset::FrozenDataset> ds)
      : dataset_(std::move(ds)), view_(*dataset_) {}

  void scan(std::optional<TermId> s, std::optional<TermId> p, std::optional<TermId> o,
            const GraphSelector<TermId>& graph, const QuadSink& sink) const override {
    view_.scan(s, p, o, graph, sink);
  }
  std::size_t estimate(std::optional<TermId> s, std::optional<TermId> p, std::optional<TermId> o,
                       const GraphSelector<TermId>& graph) const override {
    return view_.estimate(s, p, o, graph);
  }
  void named_graphs(const std::function<void(TermId)>& sink) const override { view_.named_graphs(sink); }
  TermId intern(const rdf::Term& term) override { return view_.intern(term); }
  std::optional<TermId> find(const rdf::Term& term) const override { return view_.find(term); }
  rdf::Term term(TermId id) const override { return view_.term(id); }
  TermId default_graph_id() const override { return view_.default_graph_id(); }

 private:
  // Must stay declared above view_: members are initialised in declaration order, and view_ is
  // built from *dataset_. Destruction runs in reverse, so the view goes before the dataset it was
  // built over.
  std::unique_ptr<dataset::FrozenDataset> dataset_;
  dataset::DatasetEvalView view_;
};
}  // namespace

std::unique_ptr<EvalDataset> make_suite_store(const SuiteGraphs& graphs) {
  std::vector<std::pair<rdf::Term, const rdf::Graph*>> named;
  // Takes the address of each named graph instead of copying it, so graphs must stay alive until
  // freeze_quads has returned.
  for (const auto& [name, graph] : graphs.named) named.emplace_back(name, &graph);
  auto ds = dataset::FrozenDataset::freeze_quads(graphs.default_graph, named);
  // Has to come before the dereference below, which needs a dataset to be present.
  VZ_CHECK(ds.ok(), "suite graphs freeze");
  return std::make_unique<FrozenSuiteStore>(std::move(*ds));
}

}  // namespace vezuzo::sparql::suite
