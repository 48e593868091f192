// Cursors of the nodes that pass rows through one at a time: FILTER, UNION,
// BIND chains, VALUES, GRAPH, projection, DISTINCT and LIMIT/OFFSET.

#include <algorithm>
#include <unordered_set>
#include <vector>

#include "sparql/eval/operators/cursor.h"

namespace vezuzo::sparql::eval {

namespace {

using Next = base::Result<std::optional<Row>>;

// Passes the rows for which every condition is true (the conjuncts of one
// FILTER).
class FilterCursor final : public RowCursor {
 public:
  // Remembers the executor's current depth, because the conditions are evaluated later, during
  // pulls that may come from a different depth.
  FilterCursor(Executor& e, std::vector<const Expression*> conditions, CursorPtr inner,
               const ActiveGraph& g)
      : e_(e), conditions_(std::move(conditions)), inner_(std::move(inner)), graph_(g),
        depth_(e.depth()) {}
  Next next() override {
    while (true) {
      VZ_ASSIGN_OR_RETURN(std::optional<Row> row, inner_->next());
      if (!row) return row;
      bool pass = true;
      for (const Expression* condition : conditions_) {
        auto ok = e_.at_depth(depth_, [&] { return e_.truth(*condition, *row, graph_); });
        // A failure that ends the run is returned as an Error; an ordinary error in a condition
        // only drops the row, as false does.
        if (e_.failure()) return *e_.failure();
        if (!ok || !*ok) {
          pass = false;
          break;
        }
      }
      if (pass) return row;
    }
  }

 private:
  Executor& e_;
  std::vector<const Expression*> conditions_;
  CursorPtr inner_;
  ActiveGraph graph_;
  int depth_;
};

// Whether a condition can be tested before BINDs that set `bound`: it reads
// none of them, holds no EXISTS (whose pattern could) and makes no blank
// node (BNODE's are per solution, reset by the BINDs).
bool independent_of(const Expression& e, const std::vector<std::string>& bound) {
  // Walks the expression with an explicit stack. With an empty list of names, as open_filtered
  // passes for a plain triple pattern, only EXISTS and BNODE make it answer false.
  std::vector<const Expression*> stack{&e};
  while (!stack.empty()) {
    const Expression* x = stack.back();
    stack.pop_back();
    if (x->kind == ExprKind::Exists) return false;
    if (x->kind == ExprKind::FunctionCall && x->function == Function::Bnode) return false;
    if ((x->kind == ExprKind::Variable || x->kind == ExprKind::Bound) &&
        std::find(bound.begin(), bound.end(), x->variable.name) != bound.end())
      return false;
    for (const auto& op : x->operands) stack.push_back(op.get());
  }
  return true;
}

// Whether an EXISTS stands anywhere in a condition.
bool holds_exists(const Expression& e) {
  // The whole tree is searched, so an EXISTS under a negation or inside an || counts as well.
  std::vector<const Expression*> stack{&e};
  while (!stack.empty()) {
    const Expression* x = stack.back();
    stack.pop_back();
    if (x->kind == ExprKind::Exists) return true;
    for (const auto& op : x->operands) stack.push_back(op.get());
  }
  return false;
}

// Hands out all rows of the left branch, then those of the right, duplicates included. The left
// cursor arrives already open, so a failure to open it comes from open_union, while one from the
// right comes from next.
class UnionCursor final : public RowCursor {
 public:
  UnionCursor(Executor& e, const Union& u, CursorPtr left, const Row& seed, const ActiveGraph& g)
      : e_(e), union_(u), current_(std::move(left)), seed_(seed), graph_(g), depth_(e.depth()),
        join_bound_(e.join_bound()) {}
  Next next() override {
    while (true) {
      VZ_ASSIGN_OR_RETURN(std::optional<Row> row, current_->next());
      // An empty result on the left moves on to the right branch; on the right it is the end of
      // the union.
      if (row || on_right_) return row;
      // The right branch is opened only once the left one is used up.
      on_right_ = true;
      // The right branch opens in the middle of a pull, so the depth and join bounds recorded at
      // construction are used in place of whatever the executor holds by then.
      JoinBoundScope scope(e_, join_bound_);
      VZ_ASSIGN_OR_RETURN(current_, e_.open_at(depth_, *union_.right, seed_, graph_));
    }
  }

 private:
  Executor& e_;
  const Union& union_;
  CursorPtr current_;
  Row seed_;
  ActiveGraph graph_;
  int depth_;
  std::vector<bool> join_bound_;
  bool on_right_ = false;
};

// A chain of BINDs (also SELECT expressions) runs row by row, so that
// BNODE(text) is one blank node per text within one solution.
class ExtendCursor final : public RowCursor {
 public:
  ExtendCursor(Executor& e, std::vector<const Extend*> chain, CursorPtr inner, const ActiveGraph& g)
      : e_(e), chain_(std::move(chain)), inner_(std::move(inner)), graph_(g), depth_(e.depth()) {
    // Slots are looked up once here and run parallel to chain_, so the two must keep the same
    // order.
    for (const Extend* x : chain_) slots_.push_back(e_.slots().find(x->variable.name));
  }
  Next next() override {
    VZ_ASSIGN_OR_RETURN(std::optional<Row> row, inner_->next());
    if (!row) return row;
    // Labels are forgotten before each row: BNODE("a") used twice in one chain gives the same node
    // within a row and a new one in the next row.
    e_.functions().blank_nodes.clear();
    for (std::size_t i = 0; i < chain_.size(); ++i) {
      // A slot that already has a value keeps it, and its expression is not evaluated.
      if ((*row)[slots_[i]] != kUnbound) continue;
      auto id = e_.at_depth(depth_, [&] { return e_.value_id(chain_[i]->expression, *row, graph_); });
      if (e_.failure()) return *e_.failure();
      // An expression that raises an error leaves its variable unbound and the row goes on.
      // Writing into the row at once lets the next BIND of the chain read the value.
      if (id) (*row)[slots_[i]] = *id;
    }
    return row;
  }

 private:
  Executor& e_;
  std::vector<const Extend*> chain_;  // innermost first
  std::vector<int> slots_;
  CursorPtr inner_;
  ActiveGraph graph_;
  int depth_;
};

// Joins the inline table with the seed: each table row is laid over a fresh copy of the seed and
// skipped where the two disagree.
class ValuesCursor final : public RowCursor {
 public:
  ValuesCursor(Executor& e, const Values& v, const Row& seed) : e_(e), values_(v), seed_(seed) {
    for (const auto& var : v.variables) columns_.push_back(e_.slots().find(var.name));
  }
  Next next() override {
    while (position_ < values_.rows.size()) {
      const auto& values = values_.rows[position_++];
      Row r = seed_;
      bool ok = true;
      for (std::size_t i = 0; i < columns_.size() && ok; ++i) {
        // An empty cell (UNDEF) puts no constraint on its variable, so the seed's value, bound or
        // not, stays.
        if (!values[i]) continue;
        TermId id = e_.intern(*values[i]);
        // With the seed holding ?x = 5, a table row giving 5 passes and one giving 8 is dropped.
        // The slot is overwritten either way, which does no harm because the copy is thrown away.
        if (r[columns_[i]] != kUnbound && r[columns_[i]] != id) ok = false;
        r[columns_[i]] = id;
      }
      if (ok) return std::optional<Row>(std::move(r));
    }
    return std::optional<Row>();
  }

 private:
  Executor& e_;
  const Values& values_;
  Row seed_;
  std::vector<int> columns_;
  std::size_t position_ = 0;
};

// GRAPH ?g: the inner pattern once per named graph, in turn. The inner
// pattern does not see the graph variable bound (unless the caller fixed
// it); its own bindings of it must agree with the graph.
class GraphCursor final : public RowCursor {
 public:
  GraphCursor(Executor& e, const sparql::Graph& node, const Row& seed, int slot,
              std::vector<TermId> graphs)
      : e_(e), node_(node), seed_(seed), slot_(slot), graphs_(std::move(graphs)),
        depth_(e.depth()), join_bound_(e.join_bound()) {}
  Next next() override {
    while (true) {
      // inner_ is empty at the start and after each graph is used up, so this opens the pattern
      // afresh for the next graph, from the same seed.
      if (!inner_) {
        if (position_ == graphs_.size()) return std::optional<Row>();
        JoinBoundScope scope(e_, join_bound_);
        VZ_ASSIGN_OR_RETURN(inner_, e_.open_at(depth_, *node_.inner, seed_,
                                               ActiveGraph{false, graphs_[position_]}));
      }
      const TermId g = graphs_[position_];
      VZ_ASSIGN_OR_RETURN(std::optional<Row> row, inner_->next());
      if (!row) {
        inner_.reset();
        ++position_;
        continue;
      }
      // The pattern may bind the graph variable itself. While graph g1 is being read, a row that
      // binds it to g2 is passed over; an unbound slot receives g1 below.
      if ((*row)[slot_] != kUnbound && (*row)[slot_] != g) continue;
      (*row)[slot_] = g;
      return row;
    }
  }

 private:
  Executor& e_;
  const sparql::Graph& node_;
  Row seed_;
  int slot_;
  std::vector<TermId> graphs_;
  int depth_;
  std::vector<bool> join_bound_;
  std::size_t position_ = 0;
  CursorPtr inner_;
};

// Hides the variables that are not projected by putting the seed's value back in their slots. Rows
// keep their full width, so slot numbers stay valid for the cursors above.
class ProjectCursor final : public RowCursor {
 public:
  ProjectCursor(CursorPtr inner, std::vector<bool> keep, const Row& seed)
      : inner_(std::move(inner)), keep_(std::move(keep)), seed_(seed) {}
  Next next() override {
    VZ_ASSIGN_OR_RETURN(std::optional<Row> row, inner_->next());
    if (row) {
      for (std::size_t i = 0; i < row->size(); ++i)
        if (!keep_[i]) (*row)[i] = seed_[i];
    }
    return row;
  }

 private:
  CursorPtr inner_;
  std::vector<bool> keep_;
  Row seed_;
};

// Mixes the ids in slot order, so equal rows hash alike and the same ids in other slots normally
// do not.
struct RowHash {
  std::size_t operator()(const Row& r) const {
    std::size_t h = 0xcbf29ce484222325ull;
    for (TermId id : r) h = (h ^ id) * 0x100000001b3ull;
    return h;
  }
};

// Lets the first copy of each row through, in input order. Memory grows with the number of
// different rows, since each has to be remembered until the end.
class DistinctCursor final : public RowCursor {
 public:
  DistinctCursor(Executor& e, CursorPtr inner) : e_(e), inner_(std::move(inner)) {}
  Next next() override {
    while (true) {
      VZ_ASSIGN_OR_RETURN(std::optional<Row> row, inner_->next());
      if (!row) return row;
      if (!seen_.insert(*row).second) continue;
      // The limit applies to the rows remembered, not to the duplicates read; going over it ends
      // the run with an Error.
      if (e_.over_row_limit(seen_.size())) return e_.too_many_rows();
      return row;
    }
  }

 private:
  Executor& e_;
  CursorPtr inner_;
  std::unordered_set<Row, RowHash> seen_;
};

// Drops the first skip_ rows, then counts remaining_ down to 0. Without a length, remaining_ is
// empty and rows flow until the input ends. OFFSET 2 with LIMIT 3 reads at most five rows and
// hands out the last three.
class SliceCursor final : public RowCursor {
 public:
  SliceCursor(CursorPtr inner, std::uint64_t skip, std::optional<std::uint64_t> length)
      : inner_(std::move(inner)), skip_(skip), remaining_(length) {}
  Next next() override {
    // Past the slice nothing more is read from the input.
    while (!remaining_ || *remaining_ > 0) {
      Next row = inner_->next();
      if (!row.ok()) return row;
      if (!*row) {
        // Marks the slice as finished, so a further call does not read the ended input again.
        remaining_ = 0;
        return row;
      }
      if (skip_ > 0) {
        --skip_;
        continue;
      }
      if (remaining_) --*remaining_;
      return row;
    }
    return std::optional<Row>();
  }

 private:
  CursorPtr inner_;
  std::uint64_t skip_;
  std::optional<std::uint64_t> remaining_;
};

}  // namespace

std::vector<const Expression*> ordered_conjuncts(const Expression& condition) {
  std::vector<const Expression*> out;
  std::vector<const Expression*> stack{&condition};
  while (!stack.empty()) {
    const Expression* x = stack.back();
    stack.pop_back();
    if (x->kind == ExprKind::And) {
      // The right operand goes on the stack first so that the left one comes off first, which
      // keeps the written order: a && (b && c) gives a, b, c.
      stack.push_back(&x->operand(1));
      stack.push_back(&x->operand(0));
    } else {
      out.push_back(x);
    }
  }
  // The partition must be stable to keep that order within both halves. EXISTS {...} && ?x > 3 &&
  // ?y < 5 becomes ?x > 3, ?y < 5, EXISTS {...}.
  std::stable_partition(out.begin(), out.end(),
                        [](const Expression* c) { return !holds_exists(*c); });
  return out;
}

base::Result<CursorPtr> open_filter(Executor& e, const Filter& f, const Row& seed,
                                    const ActiveGraph& g) {
  return open_filtered(e, *f.inner, ordered_conjuncts(f.expression), seed, g);
}

// Places each condition as early as it can be tested. Over a chain of BINDs the conditions are
// split into those tested below the chain and those tested above it; over triple patterns, into
// those tested inside the pattern and those tested after it. Any other pattern gets a single
// filter on top.
base::Result<CursorPtr> open_filtered(Executor& e, const GraphPattern& pattern,
                                      std::vector<const Expression*> all, const Row& seed,
                                      const ActiveGraph& g) {
  if (pattern.kind() == PatternKind::Extend) {
    // Conjuncts that read no BIND of the chain below test rows before the
    // BINDs are computed.
    std::vector<const Extend*> chain;
    const GraphPattern* base = &pattern;
    while (const Extend* x = base->get_if<Extend>()) {
      chain.push_back(x);
      base = x->inner.get();
    }
    std::vector<std::string> bound;
    for (const Extend* x : chain) bound.push_back(x->variable.name);
    std::vector<const Expression*> early, late;
    // For BIND(?a + 1 AS ?b), the condition ?a > 3 is early, while ?b > 3 has to wait until ?b is
    // computed.
    for (const Expression* c : all) (independent_of(*c, bound) ? early : late).push_back(c);
    // If all conditions must wait, nothing is gained by taking the chain apart, and the pattern is
    // opened whole at the end of the function.
    if (!early.empty()) {
      // The chain was collected from the outside in, but ExtendCursor needs the innermost BIND
      // first, because outer ones may read its variable.
      std::reverse(chain.begin(), chain.end());
      CursorPtr rows;
      if (const Bgp* bgp = base->get_if<Bgp>()) {
        VZ_ASSIGN_OR_RETURN(rows, open_bgp(e, *bgp, seed, g, early));
      } else {
        VZ_ASSIGN_OR_RETURN(CursorPtr inner, e.open(*base, seed, g));
        rows = std::make_unique<FilterCursor>(e, std::move(early), std::move(inner), g);
      }
      // The BINDs go between the two filters, so they are computed only for rows that passed the
      // early conditions.
      rows = std::make_unique<ExtendCursor>(e, std::move(chain), std::move(rows), g);
      if (late.empty()) return rows;
      return CursorPtr(std::make_unique<FilterCursor>(e, std::move(late), std::move(rows), g));
    }
  }
  if (const Bgp* bgp = pattern.get_if<Bgp>()) {
    // Conjuncts without EXISTS or BNODE are tested inside the pattern, as
    // soon as it binds their variables.
    std::vector<const Expression*> inside, after;
    // No BIND is involved here, so the empty list leaves only EXISTS and BNODE to hold a condition
    // back.
    for (const Expression* c : all) (independent_of(*c, {}) ? inside : after).push_back(c);
    VZ_ASSIGN_OR_RETURN(CursorPtr rows, open_bgp(e, *bgp, seed, g, inside));
    if (after.empty()) return rows;
    return CursorPtr(std::make_unique<FilterCursor>(e, std::move(after), std::move(rows), g));
  }
  VZ_ASSIGN_OR_RETURN(CursorPtr inner, e.open(pattern, seed, g));
  return CursorPtr(std::make_unique<FilterCursor>(e, std::move(all), std::move(inner), g));
}

base::Result<CursorPtr> open_union(Executor& e, const Union& u, const Row& seed,
                                   const ActiveGraph& g) {
  VZ_ASSIGN_OR_RETURN(CursorPtr left, e.open(*u.left, seed, g));
  return CursorPtr(std::make_unique<UnionCursor>(e, u, std::move(left), seed, g));
}

base::Result<CursorPtr> open_extend(Executor& e, const GraphPattern& extend, const Row& seed,
                                    const ActiveGraph& g) {
  std::vector<const Extend*> chain;
  const GraphPattern* base = &extend;
  // Collapses directly nested BINDs into one cursor, so that blank node labels are cleared once
  // per row and not once per BIND.
  while (const Extend* x = base->get_if<Extend>()) {
    chain.push_back(x);
    base = x->inner.get();
  }
  std::reverse(chain.begin(), chain.end());
  VZ_ASSIGN_OR_RETURN(CursorPtr inner, e.open(*base, seed, g));
  return CursorPtr(std::make_unique<ExtendCursor>(e, std::move(chain), std::move(inner), g));
}

base::Result<CursorPtr> open_values(Executor& e, const Values& v, const Row& seed) {
  return CursorPtr(std::make_unique<ValuesCursor>(e, v, seed));
}

base::Result<CursorPtr> open_graph(Executor& e, const sparql::Graph& node, const Row& seed) {
  auto allowed = e.named_graphs();
  auto exists = [&](TermId g) { return std::find(allowed.begin(), allowed.end(), g) != allowed.end(); };
  if (!node.name.is_variable()) {
    TermId g = e.intern(node.name.term());
    // A constant name outside the named graphs matches nothing, so the inner pattern is not even
    // opened.
    if (!exists(g)) return CursorPtr(std::make_unique<VectorCursor>(Rows{}));
    // A constant name binds no variable, so the inner cursor serves as it is, without a
    // GraphCursor around it.
    return e.open(*node.inner, seed, ActiveGraph{false, g});
  }
  int slot = e.slots().find(node.name.variable().name);
  std::vector<TermId> graphs;
  // If the seed already fixes the graph variable, at most that one graph is visited, and none if
  // it is not among the named graphs.
  if (seed[slot] != kUnbound) {
    if (exists(seed[slot])) graphs.push_back(seed[slot]);
  } else {
    // Moving is allowed because exists, which refers to allowed, is not called after this point.
    graphs = std::move(allowed);
  }
  return CursorPtr(std::make_unique<GraphCursor>(e, node, seed, slot, std::move(graphs)));
}

base::Result<CursorPtr> open_project(Executor& e, const Project& p, const Row& seed,
                                     const ActiveGraph& g, std::size_t order_keep) {
  std::vector<bool> keep(e.slots().size(), false);
  for (const auto& var : p.variables) keep[e.slots().find(var.name)] = true;
  // Slots the executor reports as fixed stay visible inside even when they are not projected.
  for (std::size_t i = 0; i < keep.size(); ++i) keep[i] = keep[i] || e.fixed_slots()[i];
  // A variable that is not projected is local to the subquery. If the seed has ?x = 5 and the
  // subquery uses ?x without selecting it, the inside runs with ?x unbound, and ProjectCursor puts
  // 5 back on the way out.
  Row inner_seed = seed;
  for (std::size_t i = 0; i < inner_seed.size(); ++i)
    if (!keep[i]) inner_seed[i] = kUnbound;
  CursorPtr inner;
  if (const OrderBy* o = p.inner->get_if<OrderBy>(); o && order_keep != kNoLimit) {
    // inner_seed and g are captured by value because the sort runs on the first pull, after this
    // function has returned; o points into the query, which has to outlive the cursor.
    VZ_ASSIGN_OR_RETURN(inner, deferred(e, [&e, o, inner_seed, g, order_keep] {
                          return e.eval_order_by(*o, inner_seed, g, order_keep);
                        }));
  } else {
    VZ_ASSIGN_OR_RETURN(inner, e.open(*p.inner, inner_seed, g));
  }
  return CursorPtr(std::make_unique<ProjectCursor>(std::move(inner), std::move(keep), seed));
}

base::Result<CursorPtr> open_distinct(Executor& e, const Distinct& d, const Row& seed,
                                      const ActiveGraph& g) {
  VZ_ASSIGN_OR_RETURN(CursorPtr inner, e.open(*d.inner, seed, g));
  return CursorPtr(std::make_unique<DistinctCursor>(e, std::move(inner)));
}

base::Result<CursorPtr> open_slice(Executor& e, const Slice& s, const Row& seed,
                                   const ActiveGraph& g) {
  // LIMIT 0 needs no rows, so the input is not opened and cannot fail.
  if (s.length && *s.length == 0) return CursorPtr(std::make_unique<VectorCursor>(Rows{}));
  // ORDER BY under a LIMIT keeps only the rows the slice can hand out.
  std::size_t keep = kNoLimit;
  // OFFSET 10 LIMIT 5 keeps 15 rows, since the skipped ones have to be sorted too. Comparing
  // against the difference avoids an overflow in the sum; a slice that is too large leaves the
  // sort without a bound.
  if (s.length && *s.length < kNoLimit - s.start) keep = std::size_t(s.start + *s.length);
  CursorPtr inner;
  if (const OrderBy* o = s.inner->get_if<OrderBy>()) {
    VZ_ASSIGN_OR_RETURN(inner, deferred(e, [&e, o, seed, g, keep] {
                          return e.eval_order_by(*o, seed, g, keep);
                        }));
  } else if (const Project* p = s.inner->get_if<Project>()) {
    // The bound passes through a projection because that neither adds nor drops rows. A DISTINCT
    // takes the last branch without one, as the number of duplicates it will drop is not known in
    // advance.
    VZ_ASSIGN_OR_RETURN(inner, open_project(e, *p, seed, g, keep));
  } else {
    VZ_ASSIGN_OR_RETURN(inner, e.open(*s.inner, seed, g));
  }
  return CursorPtr(std::make_unique<SliceCursor>(std::move(inner), s.start, s.length));
}

}  // namespace vezuzo::sparql::eval
