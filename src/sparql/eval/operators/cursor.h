#pragma once
// Pull-based evaluation: every algebra node opens as a RowCursor that hands
// out one row per next(), computing only what that row needs. Blocking
// nodes (ORDER BY, GROUP BY, the hashed side of a join) hold their input;
// everything else holds a row or a fan-out at a time. Errors: a failure that
// ends the run (row limit, SERVICE, depth, a fatal expression error) is an
// Error from open or next; after one, the cursor is not read again.

#include <functional>
#include <memory>
#include <optional>

#include "base/result.h"
#include "sparql/eval/executor.h"

namespace vezuzo::sparql::eval {

class RowCursor {
 public:
  virtual ~RowCursor() = default;
  // The next row, or none at the end.
  virtual base::Result<std::optional<Row>> next() = 0;
};

// Hands out rows already computed.
class VectorCursor final : public RowCursor {
 public:
  explicit VectorCursor(Rows rows) : rows_(std::move(rows)) {}
  base::Result<std::optional<Row>> next() override {
    if (position_ == rows_.size()) return std::optional<Row>();
    return std::optional<Row>(std::move(rows_[position_++]));
  }

 private:
  Rows rows_;
  std::size_t position_ = 0;
};

// Rows computed in one go on the first pull (ORDER BY, GROUP BY, paths), so
// opening stays cheap and their failures come from next().
class DeferredCursor final : public RowCursor {
 public:
  using Compute = std::function<base::Result<Rows>()>;
  DeferredCursor(Executor& e, Compute compute)
      : e_(e), depth_(e.depth()), join_bound_(e.join_bound()), compute_(std::move(compute)) {}
  base::Result<std::optional<Row>> next() override {
    if (compute_) {
      JoinBoundScope scope(e_, join_bound_);
      auto rows = e_.at_depth(depth_, compute_);
      compute_ = nullptr;
      if (!rows.ok()) return rows.take_error();
      rows_.emplace(std::move(rows).value());
    }
    return rows_->next();
  }

 private:
  Executor& e_;
  int depth_;
  std::vector<bool> join_bound_;
  Compute compute_;
  std::optional<VectorCursor> rows_;
};

inline base::Result<CursorPtr> deferred(Executor& e, DeferredCursor::Compute compute) {
  return CursorPtr(std::make_unique<DeferredCursor>(e, std::move(compute)));
}

// The cursors of the node kinds that stream (cursor_*.cpp). Each keeps
// references to its node and the executor, which outlive it.
// conditions: a FILTER's conjuncts over the pattern, tested as soon as their
// variables are bound.
base::Result<CursorPtr> open_bgp(Executor& e, const Bgp& bgp, const Row& seed, const ActiveGraph& g,
                                 const std::vector<const Expression*>& conditions = {});
// A path of plain steps in sequence opens as the join of triple patterns it
// stands for (path_as_triples); any other path is walked.
base::Result<CursorPtr> open_path(Executor& e, const PathPattern& path, const Row& seed,
                                  const ActiveGraph& g);
// A path of plain steps (p, ^p, p/q, ^(p/q), ...) as its triple patterns
// chained through hidden variables, one per inner node; none for any other
// path. Same rows, duplicates included, as the path's own evaluation.
std::optional<Bgp> path_as_triples(const PathPattern& path);
base::Result<CursorPtr> open_join(Executor& e, const Join& j, const Row& seed, const ActiveGraph& g);
base::Result<CursorPtr> open_left_join(Executor& e, const LeftJoin& j, const Row& seed,
                                       const ActiveGraph& g);
base::Result<CursorPtr> open_lateral(Executor& e, const Lateral& j, const Row& seed,
                                     const ActiveGraph& g);
base::Result<CursorPtr> open_minus(Executor& e, const Minus& m, const Row& seed, const ActiveGraph& g);
base::Result<CursorPtr> open_filter(Executor& e, const Filter& f, const Row& seed, const ActiveGraph& g);
// The && conjuncts of a condition, those holding no EXISTS first. A row
// passes only when every one is true (false && error is false, error &&
// false too), so the first that is false or an error decides, before an
// EXISTS evaluates its pattern.
std::vector<const Expression*> ordered_conjuncts(const Expression& condition);
// The pattern's rows for which every condition is true, tested in the order
// given: inside a BGP as soon as it binds their variables (those without
// EXISTS or BNODE), before BINDs they do not read, else on each row.
base::Result<CursorPtr> open_filtered(Executor& e, const GraphPattern& pattern,
                                      std::vector<const Expression*> conditions, const Row& seed,
                                      const ActiveGraph& g);
base::Result<CursorPtr> open_union(Executor& e, const Union& u, const Row& seed, const ActiveGraph& g);
base::Result<CursorPtr> open_extend(Executor& e, const GraphPattern& extend, const Row& seed,
                                    const ActiveGraph& g);
base::Result<CursorPtr> open_values(Executor& e, const Values& v, const Row& seed);
base::Result<CursorPtr> open_graph(Executor& e, const sparql::Graph& node, const Row& seed);
// order_keep: a LIMIT above needs only that many rows of an ORDER BY below.
base::Result<CursorPtr> open_project(Executor& e, const Project& p, const Row& seed,
                                     const ActiveGraph& g, std::size_t order_keep = kNoLimit);
base::Result<CursorPtr> open_distinct(Executor& e, const Distinct& d, const Row& seed,
                                      const ActiveGraph& g);
base::Result<CursorPtr> open_slice(Executor& e, const Slice& s, const Row& seed, const ActiveGraph& g);

}  // namespace vezuzo::sparql::eval
