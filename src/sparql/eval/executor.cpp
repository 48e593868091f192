#include "sparql/eval/executor.h"

#include <algorithm>
#include <unordered_set>

#include "sparql/eval/value_bridge.h"
#include "sparql/eval/term_compare.h"

namespace vezuzo::sparql::eval {

namespace {

struct RowHash {
  std::size_t operator()(const Row& r) const {
    std::size_t h = 0xcbf29ce484222325ull;
    for (TermId id : r) h = (h ^ id) * 0x100000001b3ull;
    return h;
  }
};

// Up to this many left rows, a join evaluates a plain right side once per
// left row with that row's bindings (index lookups) instead of evaluating it
// whole and hashing.
constexpr std::size_t kSeededJoinRows = 1024;

// Whether a path can match zero steps; such a path with a bound end matches
// that term even when the graph lacks it, which a join would not do.
bool may_be_empty(const PropertyPath& path) {
  std::vector<const PropertyPath*> stack{&path};
  while (!stack.empty()) {
    const PropertyPath* p = stack.back();
    stack.pop_back();
    if (p->kind == PathKind::ZeroOrMore || p->kind == PathKind::ZeroOrOne) return true;
    for (const auto& op : p->operands) stack.push_back(op.get());
  }
  return false;
}

// Right sides whose evaluation under a left row's bindings equals joining
// with that row: patterns without filters, BINDs or scoping of their own.
bool seedable(const GraphPattern& pattern) {
  std::vector<const GraphPattern*> stack{&pattern};
  while (!stack.empty()) {
    const GraphPattern* p = stack.back();
    stack.pop_back();
    switch (p->kind()) {
      case PatternKind::Bgp:
      case PatternKind::Values: break;
      case PatternKind::Path:
        if (may_be_empty(p->get<PathPattern>().path)) return false;
        break;
      case PatternKind::Join:
        stack.push_back(p->get<Join>().left.get());
        stack.push_back(p->get<Join>().right.get());
        break;
      case PatternKind::Union:
        stack.push_back(p->get<Union>().left.get());
        stack.push_back(p->get<Union>().right.get());
        break;
      case PatternKind::Graph: stack.push_back(p->get<sparql::Graph>().inner.get()); break;
      default: return false;
    }
  }
  return true;
}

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

bool compatible(const Row& a, const Row& b) {
  for (std::size_t i = 0; i < a.size(); ++i)
    if (a[i] != kUnbound && b[i] != kUnbound && a[i] != b[i]) return false;
  return true;
}

void merge_into(Row& target, const Row& source) {
  for (std::size_t i = 0; i < target.size(); ++i)
    if (target[i] == kUnbound) target[i] = source[i];
}

JoinIndex::JoinIndex(const Rows& build, const Rows& probe) : rows_(build) {
  if (build.empty()) return;
  const std::size_t width = build[0].size();
  // Key: slots bound in every row of both sides.
  for (std::size_t i = 0; i < width; ++i) {
    bool all = true;
    for (const Row& r : build)
      if (r[i] == kUnbound) { all = false; break; }
    for (std::size_t k = 0; all && k < probe.size(); ++k)
      if (probe[k][i] == kUnbound) all = false;
    if (all) key_.push_back(i);
  }
  table_.reserve(build.size());
  for (std::size_t i = 0; i < build.size(); ++i) table_.emplace(hash(build[i]), i);
}

std::size_t JoinIndex::hash(const Row& r) const {
  std::size_t h = 0xcbf29ce484222325ull;
  for (std::size_t i : key_) h = (h ^ r[i]) * 0x100000001b3ull;
  return h;
}

base::Result<Rows> hash_join(Rows left, Rows right, std::size_t row_limit) {
  Rows out;
  if (left.empty() || right.empty()) return out;
  if (left.size() > right.size()) std::swap(left, right);  // build on the smaller side
  JoinIndex index(left, right);
  for (const Row& r : right) {
    index.for_each_compatible(r, [&](const Row& l) {
      Row merged = r;
      merge_into(merged, l);
      out.push_back(std::move(merged));
      return out.size() <= row_limit;
    });
    if (out.size() > row_limit)
      return base::fail("query needs more than " + std::to_string(row_limit) + " rows at one step");
  }
  return out;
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
    case PatternKind::Join: {
      const auto& j = pattern.get<Join>();
      VZ_ASSIGN_OR_RETURN(Rows left, eval(*j.left, seed, graph));
      if (left.empty()) return left;
      if (left.size() <= kSeededJoinRows && seedable(*j.right)) {
        Rows out;
        for (const Row& l : left) {
          VZ_ASSIGN_OR_RETURN(Rows right, eval(*j.right, l, graph));
          for (Row& r : right) out.push_back(std::move(r));
          if (over_row_limit(out.size())) return too_many_rows();
        }
        return out;
      }
      VZ_ASSIGN_OR_RETURN(Rows right, eval(*j.right, seed, graph));
      return hash_join(std::move(left), std::move(right), options_.row_limit());
    }
    case PatternKind::Lateral: {
      const auto& j = pattern.get<Lateral>();
      VZ_ASSIGN_OR_RETURN(Rows left, eval(*j.left, seed, graph));
      Rows out;
      for (const Row& l : left) {
        VZ_ASSIGN_OR_RETURN(Rows right, eval(*j.right, l, graph));
        for (Row& r : right) {
          if (!compatible(l, r)) continue;
          merge_into(r, l);
          out.push_back(std::move(r));
        }
        if (over_row_limit(out.size())) return too_many_rows();
      }
      return out;
    }
    case PatternKind::LeftJoin: {
      const auto& j = pattern.get<LeftJoin>();
      VZ_ASSIGN_OR_RETURN(Rows left, eval(*j.left, seed, graph));
      if (left.empty()) return left;
      Rows out;
      if (left.size() <= kSeededJoinRows && seedable(*j.right)) {
        for (const Row& l : left) {
          VZ_ASSIGN_OR_RETURN(Rows right, eval(*j.right, l, graph));
          bool matched = false;
          for (Row& r : right) {
            if (j.expression) {
              auto ok = truth(*j.expression, r, graph);
              if (!ok || !*ok) continue;
            }
            matched = true;
            out.push_back(std::move(r));
          }
          if (!matched) out.push_back(l);
          if (over_row_limit(out.size())) return too_many_rows();
        }
        if (failure_) return *failure_;
        return out;
      }
      VZ_ASSIGN_OR_RETURN(Rows right, eval(*j.right, seed, graph));
      JoinIndex index(right, left);
      for (const Row& l : left) {
        bool matched = false;
        index.for_each_compatible(l, [&](const Row& r) {
          Row merged = r;
          merge_into(merged, l);
          if (j.expression) {
            auto ok = truth(*j.expression, merged, graph);
            if (!ok || !*ok) return true;
          }
          matched = true;
          out.push_back(std::move(merged));
          return true;
        });
        if (!matched) out.push_back(l);
        if (over_row_limit(out.size())) return too_many_rows();
      }
      if (failure_) return *failure_;
      return out;
    }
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
    case PatternKind::Minus: {
      const auto& m = pattern.get<Minus>();
      VZ_ASSIGN_OR_RETURN(Rows left, eval(*m.left, seed, graph));
      if (left.empty()) return left;
      VZ_ASSIGN_OR_RETURN(Rows right, eval(*m.right, seed, graph));
      Rows out;
      JoinIndex index(right, left);
      for (Row& l : left) {
        bool removed = false;
        index.for_each_compatible(l, [&](const Row& r) {
          for (std::size_t i = 0; i < l.size(); ++i) {
            if (l[i] != kUnbound && r[i] != kUnbound && seed[i] == kUnbound) {
              removed = true;
              return false;
            }
          }
          return true;
        });
        if (!removed) out.push_back(std::move(l));
      }
      return out;
    }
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
    case PatternKind::OrderBy: {
      const auto& o = pattern.get<OrderBy>();
      VZ_ASSIGN_OR_RETURN(Rows rows, eval(*o.inner, seed, graph));
      // Sort keys once per row (numbers parsed once), then a stable sort.
      struct Key {
        rdf::Term term;
        std::optional<xsd::Value> number;
      };
      std::vector<std::pair<std::vector<Key>, std::size_t>> keyed;
      keyed.reserve(rows.size());
      for (std::size_t i = 0; i < rows.size(); ++i) {
        std::vector<Key> keys;
        for (const auto& c : o.conditions) {
          auto v = value(c.expression, rows[i], graph);
          Key k{v ? *v : rdf::Term(), std::nullopt};
          if (v) k.number = parse_numeric(*v);
          keys.push_back(std::move(k));
        }
        keyed.emplace_back(std::move(keys), i);
      }
      if (failure_) return *failure_;
      auto compare_keys = [](const Key& a, const Key& b) {
        if (a.number && b.number) {
          auto c = compare_xsd(*a.number, *b.number);
          if (c && *c != 0) return *c;
          // Equal numbers: a fixed order on the text keeps the sort total.
          if (int t = a.term.datatype_iri().compare(b.term.datatype_iri())) return t < 0 ? -1 : 1;
          if (int t = a.term.value().compare(b.term.value())) return t < 0 ? -1 : 1;
          return 0;
        }
        return order_terms(a.term, b.term);
      };
      std::stable_sort(keyed.begin(), keyed.end(), [&](const auto& a, const auto& b) {
        for (std::size_t k = 0; k < o.conditions.size(); ++k) {
          int c = compare_keys(a.first[k], b.first[k]);
          if (c != 0) return o.conditions[k].descending ? c > 0 : c < 0;
        }
        return false;
      });
      Rows out;
      out.reserve(rows.size());
      for (auto& [keys, index] : keyed) out.push_back(std::move(rows[index]));
      return out;
    }
    case PatternKind::Project: {
      const auto& p = pattern.get<Project>();
      std::vector<bool> keep(slots_.size(), false);
      for (const auto& var : p.variables) keep[slots_.find(var.name)] = true;
      for (std::size_t i = 0; i < keep.size(); ++i) keep[i] = keep[i] || fixed_[i];
      Row inner_seed = seed;
      for (std::size_t i = 0; i < inner_seed.size(); ++i)
        if (!keep[i]) inner_seed[i] = kUnbound;
      VZ_ASSIGN_OR_RETURN(Rows rows, eval(*p.inner, inner_seed, graph, limit));
      for (Row& r : rows) {
        for (std::size_t i = 0; i < r.size(); ++i)
          if (!keep[i]) r[i] = seed[i];
      }
      return rows;
    }
    case PatternKind::Reduced:
      // REDUCED may keep any number of duplicates; keeping them all is cheapest.
      return eval(*pattern.get<Reduced>().inner, seed, graph, limit);
    case PatternKind::Distinct: {
      VZ_ASSIGN_OR_RETURN(Rows rows, eval(*pattern.get<Distinct>().inner, seed, graph));
      std::unordered_set<Row, RowHash> seen;
      Rows out;
      for (Row& r : rows)
        if (seen.insert(r).second) out.push_back(std::move(r));
      return out;
    }
    case PatternKind::Slice: {
      const auto& s = pattern.get<Slice>();
      // The inner rows needed: the skipped ones plus what the slice and its caller keep.
      std::uint64_t take = s.length ? std::min<std::uint64_t>(*s.length, limit) : limit;
      std::size_t wanted = take >= kNoLimit - s.start ? kNoLimit : s.start + take;
      VZ_ASSIGN_OR_RETURN(Rows rows, eval(*s.inner, seed, graph, wanted));
      std::size_t start = std::min<std::uint64_t>(s.start, rows.size());
      std::size_t end = rows.size();
      if (s.length) end = std::min<std::uint64_t>(end, start + *s.length);
      return Rows(std::make_move_iterator(rows.begin() + start),
                  std::make_move_iterator(rows.begin() + end));
    }
    case PatternKind::Group: return eval_group(pattern.get<Group>(), seed, graph);
    case PatternKind::Service:
      return base::fail("SERVICE is not supported: queries never reach remote endpoints");
  }
  return base::fail("unknown algebra node");
}

}  // namespace vezuzo::sparql::eval
