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
  std::vector<bool> bound(slots_.size(), false);
  for (std::size_t i = 0; i < seed.size(); ++i) bound[i] = seed[i] != kUnbound;

  std::vector<bool> done(n, false);
  Rows rows{seed};
  for (std::size_t step = 0; step < n && !rows.empty(); ++step) {
    // Pick the next pattern.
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
        } else if (bound[p.slot]) {
          connected = true;
          ++bound_vars;
          if (seed[p.slot] != kUnbound) ids[k] = seed[p.slot];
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
    const auto& pattern = patterns[best];
    Rows next;
    // Only the last step's rows are answers, so only it may stop at the limit.
    const std::size_t step_limit = step + 1 == n ? limit : kNoLimit;
    for (const Row& row : rows) {
      if (next.size() >= step_limit) break;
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
        next.push_back(std::move(r));
        return next.size() < step_limit;
      });
    }
    rows = std::move(next);
    for (int k = 0; k < 3; ++k)
      if (pattern[k].slot >= 0) bound[pattern[k].slot] = true;
  }
  return rows;
}

}  // namespace vezuzo::sparql::eval
