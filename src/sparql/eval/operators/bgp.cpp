/*
 * Answers a set of triple patterns by a depth-first search that can stop after any row. The
 * constructor turns the patterns into slots and constants and fixes their order; add_conditions
 * then hangs each filter condition on a level of that order. Each call to next resumes at the
 * current depth: it takes a candidate, tests the level's conditions, and either returns the row or
 * extends it into the next level. A level that runs dry is refilled by a repeated scan or left for
 * the one above. open_bgp wraps all this as a RowCursor.
 */
#include "sparql/eval/operators/bgp_cursor.h"

#include <algorithm>

#include "sparql/eval/operators/cursor.h"

namespace vezuzo::sparql::eval {

// Chooses the evaluation order greedily: each step takes one remaining pattern and marks its
// variables as bound for the steps after it. Nothing is scanned here; only estimates are asked
// for.
BgpCursor::BgpCursor(Executor& executor, const Bgp& bgp, Row seed, ActiveGraph graph)
    : executor_(executor), graph_(graph), seed_(std::move(seed)) {
  const std::size_t n = bgp.triples.size();
  std::vector<Pattern> patterns(n);
  for (std::size_t i = 0; i < n; ++i) {
    const TermPattern* parts[3] = {&bgp.triples[i].subject, &bgp.triples[i].predicate,
                                   &bgp.triples[i].object};
    for (int k = 0; k < 3; ++k) {
      int slot = executor_.slot_of(*parts[k]);
      if (slot >= 0) {
        patterns[i][k].slot = slot;
      } else {
        patterns[i][k].constant = executor_.intern(parts[k]->term());
      }
    }
  }
  // The order depends only on which variables are bound, so it is fixed
  // before any row is matched.
  std::vector<bool> bound(seed_.size(), false);
  for (std::size_t i = 0; i < seed_.size(); ++i) bound[i] = seed_[i] != kUnbound;
  std::vector<bool> done(n, false);
  for (std::size_t step = 0; step < n; ++step) {
    std::size_t best = n;
    double best_cost = 0;
    bool best_connected = false;
    for (std::size_t i = 0; i < n; ++i) {
      if (done[i]) continue;
      std::optional<TermId> ids[3];
      // In the first step all patterns count as connected, so cost alone decides. Later a pattern
      // must share a variable that the seed or an earlier pattern binds.
      bool connected = step == 0;
      int bound_vars = 0;
      for (int k = 0; k < 3; ++k) {
        const Position& p = patterns[i][k];
        if (p.slot < 0) {
          ids[k] = p.constant;
        } else if (seed_[p.slot] != kUnbound) {
          ids[k] = seed_[p.slot];
          connected = true;
        } else if (bound[p.slot]) {
          connected = true;
          ++bound_vars;
        }
      }
      double cost = double(executor_.estimate(ids[0], ids[1], ids[2], graph_));
      // A position bound by an earlier pattern narrows the scan by an unknown
      // factor; assume a large one.
      for (int b = 0; b < bound_vars; ++b) cost /= 1000.0;
      // Connection outranks cost: a connected pattern estimated at 100000 beats an unconnected one
      // at 10, which would multiply the rows found so far. On equal terms the earlier pattern
      // stays.
      if (best == n || (connected && !best_connected) ||
          (connected == best_connected && cost < best_cost)) {
        best = i, best_cost = cost, best_connected = connected;
      }
    }
    done[best] = true;
    patterns_.push_back(patterns[best]);
    for (int k = 0; k < 3; ++k)
      if (patterns[best][k].slot >= 0) bound[patterns[best][k].slot] = true;
  }
  levels_.resize(n);
  // A pattern without triples still needs level 0, where next tests the conditions against the
  // seed.
  conditions_.resize(std::max<std::size_t>(n, 1));
  // Conditions run later, from within next, when the executor may stand at another depth; passes
  // evaluates them at this one.
  expression_depth_ = executor_.depth();
}

void BgpCursor::add_conditions(const std::vector<const Expression*>& conditions) {
  // The level binding each slot; slots the pattern leaves alone keep the
  // seed's value throughout.
  std::vector<std::size_t> binds(seed_.size(), 0);
  std::vector<bool> seen(seed_.size(), false);
  for (std::size_t level = 0; level < patterns_.size(); ++level) {
    for (const Position& p : patterns_[level]) {
      if (p.slot >= 0 && !seen[p.slot] && seed_[p.slot] == kUnbound) {
        seen[p.slot] = true;
        binds[p.slot] = level;
      }
    }
  }
  for (const Expression* condition : conditions) {
    // The level is the highest one that binds a variable of the condition: with variables bound at
    // levels 0 and 2 it is tested at 2. Variables bound by the seed, unknown names and conditions
    // without variables leave it at 0.
    std::size_t level = 0;
    std::vector<const Expression*> stack{condition};
    while (!stack.empty()) {
      const Expression* x = stack.back();
      stack.pop_back();
      if (x->kind == ExprKind::Variable || x->kind == ExprKind::Bound) {
        int slot = executor_.slots().find(x->variable.name);
        if (slot >= 0) level = std::max(level, binds[slot]);
      }
      for (const auto& op : x->operands) stack.push_back(op.get());
    }
    conditions_[level].push_back(condition);
  }
}

base::Result<bool> BgpCursor::passes(std::size_t level, const Row& row) {
  for (const Expression* condition : conditions_[level]) {
    auto ok = executor_.at_depth(expression_depth_,
                                 [&] { return executor_.truth(*condition, row, graph_); });
    // Checked before the result, so that a failure that ends the run is not taken for a condition
    // that is merely not true.
    if (executor_.failure()) return *executor_.failure();
    if (!ok || !*ok) return false;
  }
  return true;
}

namespace {

constexpr std::size_t kFirstChunk = 64;
constexpr std::size_t kLargestChunk = std::size_t(1) << 16;

}  // namespace

void BgpCursor::extend(Level& level, const Row& row, const Pattern& pattern) {
  // The row is copied because later chunks of this level scan again from the same bindings.
  level.source = row;
  level.consumed = 0;
  level.chunk = kFirstChunk;
  level.exhausted = false;
  fill(level, pattern);
}

void BgpCursor::fill(Level& level, const Pattern& pattern) {
  level.candidates.clear();
  level.next = 0;
  const Row& row = level.source;
  std::optional<TermId> ids[3];
  for (int k = 0; k < 3; ++k) {
    const Position& p = pattern[k];
    if (p.slot < 0) {
      ids[k] = p.constant;
    } else if (row[p.slot] != kUnbound) {
      ids[k] = row[p.slot];
    }
  }
  // Matches read by an earlier chunk are passed over; a chunk doubles up to
  // the largest, so passing over costs at most a few scans of the matches.
  const std::size_t skip = level.consumed;
  std::size_t visited = 0;
  bool full = false;
  executor_.scan(ids[0], ids[1], ids[2], graph_, [&](const EvalDataset::Quad& q) {
    if (full) return false;
    if (visited++ < skip) return true;
    Row r = row;
    const TermId values[3] = {q.subject, q.predicate, q.object};
    for (int k = 0; k < 3; ++k) {
      const Position& p = pattern[k];
      if (p.slot < 0) continue;
      // For a pattern such as ?x p ?x the subject sets the slot and the object must then agree: 5
      // and 5 is kept, 5 and 8 is dropped.
      if (r[p.slot] == kUnbound) {
        r[p.slot] = values[k];
      } else if (r[p.slot] != values[k]) {
        return true;  // a variable repeated within the pattern
      }
    }
    level.candidates.push_back(std::move(r));
    full = level.candidates.size() == level.chunk;
    return !full;
  });
  level.consumed = visited;
  // A full chunk says nothing about what follows. If exactly 64 matches exist, the next fill finds
  // none, and next then sees an empty, exhausted level.
  level.exhausted = !full;
  level.chunk = std::min(level.chunk * 2, kLargestChunk);
}

base::Result<std::optional<Row>> BgpCursor::next() {
  if (finished_) return std::optional<Row>();
  // No triples means one answer, the seed itself, provided the conditions hold.
  if (patterns_.empty()) {
    finished_ = true;
    VZ_ASSIGN_OR_RETURN(bool pass, passes(0, seed_));
    return pass ? std::optional<Row>(seed_) : std::optional<Row>();
  }
  if (!started_) {
    started_ = true;
    extend(levels_[0], seed_, patterns_[0]);
  }
  while (true) {
    Level& level = levels_[depth_];
    if (level.next == level.candidates.size()) {
      if (!level.exhausted) {
        fill(level, patterns_[depth_]);
        continue;
      }
      level.candidates.clear();
      if (depth_ == 0) {
        finished_ = true;
        return std::optional<Row>();
      }
      // The level above still holds its place, so the search goes on with its next candidate.
      --depth_;
      continue;
    }
    Row& row = level.candidates[level.next++];
    if (!conditions_[depth_].empty()) {
      VZ_ASSIGN_OR_RETURN(bool pass, passes(depth_, row));
      if (!pass) continue;
    }
    // The row can be moved out only at the last level, where no deeper level is extended from it.
    if (depth_ + 1 == patterns_.size()) return std::optional<Row>(std::move(row));
    extend(levels_[depth_ + 1], row, patterns_[depth_ + 1]);
    ++depth_;
  }
}

namespace {

class BgpRows final : public RowCursor {
 public:
  BgpRows(Executor& e, const Bgp& bgp, const Row& seed, const ActiveGraph& graph)
      : cursor_(e, bgp, seed, graph) {}
  BgpCursor& cursor() { return cursor_; }
  base::Result<std::optional<Row>> next() override { return cursor_.next(); }

 private:
  BgpCursor cursor_;
};

}  // namespace

base::Result<CursorPtr> open_bgp(Executor& e, const Bgp& bgp, const Row& seed,
                                 const ActiveGraph& graph,
                                 const std::vector<const Expression*>& conditions) {
  auto rows = std::make_unique<BgpRows>(e, bgp, seed, graph);
  // This has to happen before the first next, which tests candidates as it takes them.
  if (!conditions.empty()) rows->cursor().add_conditions(conditions);
  return CursorPtr(std::move(rows));
}

}  // namespace vezuzo::sparql::eval
