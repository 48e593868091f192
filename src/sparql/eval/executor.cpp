#include "sparql/eval/executor.h"

#include <algorithm>

namespace vezuzo::sparql::eval {

namespace {

base::Error depth_error() {
  return base::fail("query nested too deeply (more than " + std::to_string(kMaxDepth) +
                    " levels)");
}

}  // namespace

int SlotTable::slot(const std::string& name) {
  auto [it, inserted] = slots_.try_emplace(name, static_cast<int>(names_.size()));
  if (inserted) names_.push_back(name);
  return it->second;
}

int SlotTable::find(const std::string& name) const {
  auto it = slots_.find(name);
  return it == slots_.end() ? -1 : it->second;
}

Executor::Executor(EvalDataset& dataset, const EvaluatorOptions& options, SlotTable& slots,
                   const Query& query)
    : dataset_(dataset), options_(options), slots_(slots), fixed_(slots.size(), false) {
  if (query.base_iri) functions_.base_iri = *query.base_iri;
  if (query.dataset) {
    default_graphs_.emplace();
    for (const auto& g : query.dataset->default_graphs) default_graphs_->push_back(intern(g));
    named_graphs_.emplace();
    for (const auto& g : query.dataset->named_graphs) named_graphs_->push_back(intern(g));
  }
}

base::Result<Rows> Executor::eval(const GraphPattern& pattern, const Row& seed,
                                  const ActiveGraph& graph, std::size_t limit) {
  DepthGuard guard(*this);
  if (guard.too_deep()) return depth_error();
  auto rows = eval_node(pattern, seed, graph, limit);
  if (rows.ok() && failure_) return *failure_;
  return rows;
}

base::Error Executor::too_many_rows() const {
  return base::fail("query needs more than " + std::to_string(options_.row_limit()) +
                    " rows at one step");
}

std::vector<TermId> Executor::named_graphs() {
  if (named_graphs_) return *named_graphs_;
  std::vector<TermId> out;
  dataset_.named_graphs([&](TermId g) { out.push_back(g); });
  return out;
}

std::size_t Executor::estimate(std::optional<TermId> s, std::optional<TermId> p,
                               std::optional<TermId> o, const ActiveGraph& graph) {
  if (!graph.is_default) return dataset_.estimate(s, p, o, GraphSelector<TermId>::named(graph.name));
  if (!default_graphs_) return dataset_.estimate(s, p, o, GraphSelector<TermId>::default_graph());
  std::size_t n = 0;
  for (TermId g : *default_graphs_) n += dataset_.estimate(s, p, o, GraphSelector<TermId>::named(g));
  return n;
}

int Executor::slot_of(const TermPattern& position) const {
  if (position.is_variable()) return slots_.find(position.variable().name);
  if (position.is_blank()) return slots_.find(SlotTable::blank_key(position.term()));
  return -1;
}

TermId Executor::resolve(const TermPattern& position, const Row& row) {
  int slot = slot_of(position);
  if (slot >= 0) return row[slot];
  return intern(position.term());
}

base::Result<Rows> Executor::eval_graph(const sparql::Graph& node, const Row& seed,
                                        const ActiveGraph&) {
  auto allowed = named_graphs();
  auto exists = [&](TermId g) { return std::find(allowed.begin(), allowed.end(), g) != allowed.end(); };
  if (!node.name.is_variable()) {
    TermId g = intern(node.name.term());
    if (!exists(g)) return Rows{};
    return eval(*node.inner, seed, ActiveGraph{false, g});
  }
  int slot = slots_.find(node.name.variable().name);
  std::vector<TermId> graphs;
  if (seed[slot] != kUnbound) {
    if (exists(seed[slot])) graphs.push_back(seed[slot]);
  } else {
    graphs = std::move(allowed);
  }
  Rows out;
  for (TermId g : graphs) {
    // The inner pattern does not see the graph variable bound (unless the
    // caller fixed it); its own bindings of it must agree with the graph.
    VZ_ASSIGN_OR_RETURN(Rows rows, eval(*node.inner, seed, ActiveGraph{false, g}));
    for (Row& r : rows) {
      if (r[slot] != kUnbound && r[slot] != g) continue;
      r[slot] = g;
      out.push_back(std::move(r));
    }
  }
  return out;
}

base::Result<Rows> Executor::eval_node(const GraphPattern& pattern, const Row& seed,
                                       const ActiveGraph& graph, std::size_t limit) {
  switch (pattern.kind()) {
    case PatternKind::Bgp: return eval_bgp(pattern.get<Bgp>(), seed, graph, limit);
    case PatternKind::Path: return eval_path(pattern.get<PathPattern>(), seed, graph);
    case PatternKind::Join: return eval_join(pattern.get<Join>(), seed, graph);
    case PatternKind::Lateral: return eval_lateral(pattern.get<Lateral>(), seed, graph);
    case PatternKind::LeftJoin: return eval_left_join(pattern.get<LeftJoin>(), seed, graph);
    case PatternKind::Filter: {
      const auto& f = pattern.get<Filter>();
      VZ_ASSIGN_OR_RETURN(Rows rows, eval(*f.inner, seed, graph));
      Rows out;
      for (Row& r : rows) {
        auto ok = truth(f.expression, r, graph);
        if (failure_) return *failure_;
        if (ok && *ok) out.push_back(std::move(r));
      }
      return out;
    }
    case PatternKind::Union: {
      const auto& u = pattern.get<Union>();
      VZ_ASSIGN_OR_RETURN(Rows left, eval(*u.left, seed, graph, limit));
      if (left.size() >= limit) return left;
      VZ_ASSIGN_OR_RETURN(Rows right, eval(*u.right, seed, graph,
                                           limit == kNoLimit ? limit : limit - left.size()));
      left.insert(left.end(), std::make_move_iterator(right.begin()),
                  std::make_move_iterator(right.end()));
      return left;
    }
    case PatternKind::Graph: return eval_graph(pattern.get<sparql::Graph>(), seed, graph);
    case PatternKind::Extend: {
      // A chain of BINDs (also SELECT expressions) runs row by row, so that
      // BNODE(text) is one blank node per text within one solution.
      std::vector<const Extend*> chain;
      const GraphPattern* base = &pattern;
      while (const Extend* e = base->get_if<Extend>()) {
        chain.push_back(e);
        base = e->inner.get();
      }
      VZ_ASSIGN_OR_RETURN(Rows rows, eval(*base, seed, graph, limit));
      for (Row& r : rows) {
        functions_.blank_nodes.clear();
        for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
          int slot = slots_.find((*it)->variable.name);
          if (r[slot] != kUnbound) continue;
          auto v = value((*it)->expression, r, graph);
          if (failure_) return *failure_;
          if (v) r[slot] = intern(*v);
        }
      }
      return rows;
    }
    case PatternKind::Minus: return eval_minus(pattern.get<Minus>(), seed, graph);
    case PatternKind::Values: {
      const auto& v = pattern.get<Values>();
      std::vector<int> cols;
      for (const auto& var : v.variables) cols.push_back(slots_.find(var.name));
      Rows out;
      for (const auto& values : v.rows) {
        Row r = seed;
        bool ok = true;
        for (std::size_t i = 0; i < cols.size() && ok; ++i) {
          if (!values[i]) continue;
          TermId id = intern(*values[i]);
          if (r[cols[i]] != kUnbound && r[cols[i]] != id) ok = false;
          r[cols[i]] = id;
        }
        if (ok) out.push_back(std::move(r));
      }
      return out;
    }
    case PatternKind::OrderBy: return eval_order_by(pattern.get<OrderBy>(), seed, graph);
    case PatternKind::Project: return eval_project(pattern.get<Project>(), seed, graph, limit);
    case PatternKind::Reduced:
      // REDUCED may keep any number of duplicates; keeping them all is cheapest.
      return eval(*pattern.get<Reduced>().inner, seed, graph, limit);
    case PatternKind::Distinct: return eval_distinct(pattern.get<Distinct>(), seed, graph);
    case PatternKind::Slice: return eval_slice(pattern.get<Slice>(), seed, graph, limit);
    case PatternKind::Group: return eval_group(pattern.get<Group>(), seed, graph);
    case PatternKind::Service:
      return base::fail("SERVICE is not supported: queries never reach remote endpoints");
  }
  return base::fail("unknown algebra node");
}

}  // namespace vezuzo::sparql::eval
