/*
 * Answers the SPARQL evaluator's questions from the frozen dataset, working in its TermIds. A scan
 * maps the selector's scope to one dataset cursor and pushes the quads into the caller's sink
 * until the sink declines one. Estimates take another path: they read table sizes and sorted runs
 * directly, so planning a query neither scans rows nor builds an index. Terms enter through the
 * dataset's dictionary and leave through it again when rows are turned into named bindings.
 */
#include "engine/dataset/eval_view.h"

#include <string>

namespace vezuzo::dataset {

namespace {

// Returns false as soon as the sink refuses a quad, leaving the rest of the cursor unread. A quad
// without a graph gets kDefaultGraphId, since the evaluator's quad has no empty graph.
bool drain(QuadCursor cursor, const sparql::EvalDataset::QuadSink& sink) {
  for (IdQuad q; cursor.next(q);) {
    sparql::IdQuad<TermId> out{q.triple.subject, q.triple.predicate, q.triple.object,
                               q.graph.value_or(DatasetEvalView::kDefaultGraphId)};
    if (!sink(out)) return false;
  }
  return true;
}

// Matches of one layer without recording a probe or building an index.
std::uint64_t layer_estimate(const GraphLayer& layer, std::optional<TermId> s,
                             std::optional<TermId> p, std::optional<TermId> o) {
  // Pairs are sorted with the key in the high half, so one key's entries lie together and two
  // binary searches count them. For key 3 in (3,5), (3,9), (4,1), first is at 0 and last at 2,
  // which gives 2.
  auto run = [](const std::vector<std::uint64_t>& pairs, TermId key) {
    auto first = std::lower_bound(pairs.begin(), pairs.end(), pack_pair(key, 0));
    auto last = std::upper_bound(first, pairs.end(), pack_pair(key, 0xffffffffu));
    return static_cast<std::uint64_t>(last - first);
  };
  if (p) {
    const PredicateTable* t = layer.table(*p);
    if (!t) return 0;
    if (s) return o ? (t->holds(*s, *o) ? 1 : 0) : run(t->pairs, *s);
    // The reverse index is used only if it is already built. Otherwise the size of the whole table
    // stands in as an upper bound.
    if (o && t->reverse.state.load() == IndexState::Built) return run(t->reverse.entries, *o);
    return t->pairs.size();
  }
  // Without a predicate each table needs its own search, so this is done for at most 64 tables;
  // beyond that the layer's full count is returned. A bound object is not taken into account, so
  // the figure can be too high.
  if (s && layer.tables().size() <= 64) {
    std::uint64_t n = 0;
    for (const auto& t : layer.tables()) n += run(t->pairs, *s);
    return n;
  }
  return layer.triple_count();
}

}  // namespace

void DatasetEvalView::scan(std::optional<TermId> s, std::optional<TermId> p,
                           std::optional<TermId> o, const sparql::GraphSelector<TermId>& graph,
                           const QuadSink& sink) const {
  const IdPattern pattern{s, p, o};
  switch (graph.scope) {
    case sparql::GraphScope::Default: drain(dataset_.scan_default_graph(pattern), sink); return;
    case sparql::GraphScope::Named:
      if (graph.name != kDefaultGraphId) drain(dataset_.scan_named_graph(graph.name, pattern), sink);
      return;
    case sparql::GraphScope::AnyNamed: drain(dataset_.scan_all_named_graphs(pattern), sink); return;
  }
}

std::size_t DatasetEvalView::estimate(std::optional<TermId> s, std::optional<TermId> p,
                                      std::optional<TermId> o,
                                      const sparql::GraphSelector<TermId>& graph) const {
  switch (graph.scope) {
    case sparql::GraphScope::Default: {
      std::uint64_t n = layer_estimate(dataset_.session_layer(), s, p, o);
      // The source layer is counted without its visibility filter, so hidden triples are included
      // and the estimate can exceed what scan delivers.
      if (const auto& view = dataset_.source_view()) n += layer_estimate(*view->layer, s, p, o);
      return n;
    }
    case sparql::GraphScope::Named: {
      const GraphLayer* layer = dataset_.named_graph(graph.name);
      return layer ? layer_estimate(*layer, s, p, o) : 0;
    }
    case sparql::GraphScope::AnyNamed: {
      std::uint64_t n = 0;
      for (const auto& [name, layer] : dataset_.named_graphs()) n += layer_estimate(*layer, s, p, o);
      return n;
    }
  }
  return 0;
}

void DatasetEvalView::named_graphs(const std::function<void(TermId)>& sink) const {
  for (const auto& [name, layer] : dataset_.named_graphs()) sink(name);
}

TermId DatasetEvalView::intern(const rdf::Term& term) {
  auto id = dataset_.dictionary().intern_term(term);
  VZ_CHECK(id.ok(), "RDF term dictionary exceeded u32 ID capacity");
  return *id;
}

std::optional<TermId> DatasetEvalView::find(const rdf::Term& term) const {
  return dataset_.dictionary().find_term_id(term);
}

rdf::Term DatasetEvalView::term(TermId id) const { return dataset_.term_of(id); }

std::optional<sparql::Variable> new_sparql_variable(std::string_view name) {
  if (!sparql::is_valid_variable_name(name)) return std::nullopt;
  return sparql::Variable(std::string(name));
}

std::vector<std::pair<std::string, rdf::Term>> row_bindings(
    const FrozenDataset& dataset, const std::vector<std::string>& names,
    const std::vector<std::pair<std::uint32_t, TermId>>& row) {
  std::vector<std::pair<std::string, rdf::Term>> out;
  for (const auto& [slot, id] : row) {
    // Must come before names[slot], which does no bounds check of its own.
    if (slot >= names.size()) continue;
    // term_at gives null for an unknown id, where term_of would fail its check.
    const rdf::Term* term = dataset.dictionary().term_at(id);
    if (term) out.emplace_back(names[slot], *term);
  }
  return out;
}

}  // namespace vezuzo::dataset
