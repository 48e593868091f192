// Basic graph patterns: triple patterns are matched one at a time against
// index lookups, each row of the previous step binding the next pattern's
// positions. The order is greedy: next is the pattern connected to what is
// bound with the fewest estimated matches, so memory follows the results,
// not cross products.

#include <algorithm>
#include <array>

#include "sparql/eval/executor.h"

namespace vezuzo::sparql::eval {

namespace {

struct Position {
  int slot = -1;  // -1: a constant
  TermId constant = kUnbound;
};

}  // namespace

base::Result<Rows> Executor::eval_bgp(const Bgp& bgp, const Row& seed, const ActiveGraph& graph,
                                      std::size_t limit) {
  const std::size_t n = bgp.triples.size();
  if (n == 0) return Rows{seed};
  std::vector<std::array<Position, 3>> patterns(n);
  for (std::size_t i = 0; i < n; ++i) {
    const TermPattern* parts[3] = {&bgp.triples[i].subject, &bgp.triples[i].predicate,
                                   &bgp.triples[i].object};
    for (int k = 0; k < 3; ++k) {
      int slot = slot_of(*parts[k]);
      if (slot >= 0) {
        patterns[i][k].slot = slot;
      } else {
        patterns[i][k].constant = intern(parts[k]->term());
      }
    }
  }

  // The order depends only on which variables are bound, so it is fixed
  // before any row is matched.
  std::vector<bool> bound(slots_.size(), false);
  for (std::size_t i = 0; i < seed.size(); ++i) bound[i] = seed[i] != kUnbound;
  std::vector<bool> done(n, false);
  std::vector<std::size_t> order;
  for (std::size_t step = 0; step < n; ++step) {
    std::size_t best = n;
    double best_cost = 0;
    bool best_connected = false;
    for (std::size_t i = 0; i < n; ++i) {
      if (done[i]) continue;
      std::optional<TermId> ids[3];
      bool connected = step == 0;
      int bound_vars = 0;
      for (int k = 0; k < 3; ++k) {
        const Position& p = patterns[i][k];
        if (p.slot < 0) {
          ids[k] = p.constant;
        } else if (seed[p.slot] != kUnbound) {
          ids[k] = seed[p.slot];
          connected = true;
        } else if (bound[p.slot]) {
          connected = true;
          ++bound_vars;
        }
      }
      double cost = double(estimate(ids[0], ids[1], ids[2], graph));
      // A position bound by an earlier pattern narrows the scan by an unknown
      // factor; assume a large one.
      for (int b = 0; b < bound_vars; ++b) cost /= 1000.0;
      if (best == n || (connected && !best_connected) ||
          (connected == best_connected && cost < best_cost)) {
        best = i, best_cost = cost, best_connected = connected;
      }
    }
    done[best] = true;
    order.push_back(best);
    for (int k = 0; k < 3; ++k)
      if (patterns[best][k].slot >= 0) bound[patterns[best][k].slot] = true;
  }

  // Rows extending `row` by one pattern.
  auto extend = [&](const Row& row, const std::array<Position, 3>& pattern, Rows& into) {
    into.clear();
    std::optional<TermId> ids[3];
    for (int k = 0; k < 3; ++k) {
      const Position& p = pattern[k];
      if (p.slot < 0) {
        ids[k] = p.constant;
      } else if (row[p.slot] != kUnbound) {
        ids[k] = row[p.slot];
      }
    }
    scan(ids[0], ids[1], ids[2], graph, [&](const EvalDataset::Quad& q) {
      Row r = row;
      const TermId values[3] = {q.subject, q.predicate, q.object};
      for (int k = 0; k < 3; ++k) {
        const Position& p = pattern[k];
        if (p.slot < 0) continue;
        if (r[p.slot] == kUnbound) {
          r[p.slot] = values[k];
        } else if (r[p.slot] != values[k]) {
          return true;  // a variable repeated within the pattern
        }
      }
      into.push_back(std::move(r));
      return true;
    });
  };

  // Depth first with an explicit stack: each level holds the extensions of
  // one row only, so memory follows the answers and the fan-out, not the
  // product of the patterns' matches.
  struct Level {
    Rows candidates;
    std::size_t next = 0;
  };
  std::vector<Level> levels(n);
  extend(seed, patterns[order[0]], levels[0].candidates);
  Rows out;
  std::size_t depth = 0;
  while (true) {
    Level& level = levels[depth];
    if (level.next == level.candidates.size()) {
      if (depth == 0) break;
      --depth;
      continue;
    }
    Row& row = level.candidates[level.next++];
    if (depth + 1 == n) {
      out.push_back(std::move(row));
      if (out.size() >= limit) break;
      if (over_row_limit(out.size())) return too_many_rows();
      continue;
    }
    Level& below = levels[depth + 1];
    extend(row, patterns[order[depth + 1]], below.candidates);
    below.next = 0;
    ++depth;
  }
  return out;
}

}  // namespace vezuzo::sparql::eval
