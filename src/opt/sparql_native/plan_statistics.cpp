/*
 * Estimates how many rows a triple pattern, a plan scan or a join operand yields, and orders scans
 * greedily by those estimates. The pattern and scan estimates work out which positions are already
 * bound and take the result from one shared table, so patterns with names and scans with slots
 * follow the same rules. The greedy loops pick the cheapest candidate, mark what it binds as
 * bound, and estimate the rest again, because a newly bound position changes their cost. Nothing
 * is cached between calls: the counts are read from the statistics source again on entry.
 */
#include "opt/sparql_native/plan_statistics.h"

#include <algorithm>
#include <limits>

namespace vezuzo::opt::sparql_native {

// An absent entry and an entry of 0 are different answers: absent makes the estimate fall back on
// an average, while 0 is used as it stands. The view is copied into a string because the map is
// keyed by std::string.
std::optional<std::uint64_t> PlanStatistics::count_predicate_triples(std::string_view iri) const {
  auto it = predicate_triples.find(std::string(iri));
  if (it == predicate_triples.end()) return std::nullopt;
  return it->second;
}

namespace {

// One reading of the four totals, used as divisors below. The floor of 1 keeps an empty dataset
// from dividing by zero.
struct Counts {
  std::uint64_t t, s, o, p;
  explicit Counts(const StatisticsSource& stats)
      : t(std::max<std::uint64_t>(stats.count_triples(), 1)),
        s(std::max<std::uint64_t>(stats.count_subjects(), 1)),
        o(std::max<std::uint64_t>(stats.count_objects(), 1)),
        p(std::max<std::uint64_t>(stats.count_predicates(), 1)) {}
};

enum class Predicate { Constant, BoundVariable, FreeVariable };

// With T=1000, S=100, O=50, P=10 and a constant predicate of 200 triples: a bound subject gives
// 200/100+1 = 3, a bound object 200/50+1 = 5, neither gives 200. A free predicate with a bound
// subject gives 1000/100 = 10. constant_count is read only for Predicate::Constant, so callers
// pass 0 for the other kinds.
std::uint64_t table(const Counts& c, Predicate kind, std::uint64_t constant_count, bool s_bound,
                    bool o_bound) {
  if (kind == Predicate::FreeVariable) {
    // Both ends bound gives T, as nothing bound does: the rule as it stands.
    if (s_bound && o_bound) return c.t;
    if (s_bound) return c.t / c.s;
    if (o_bound) return c.t / c.o;
    return c.t;
  }
  // A bound predicate variable never looks up its own count.
  const std::uint64_t base = kind == Predicate::Constant ? constant_count : c.t / c.p;
  if (s_bound && o_bound) return 1;
  // The added 1 keeps the estimate above zero when the division truncates, as in 30/100.
  if (s_bound) return base / c.s + 1;
  if (o_bound) return base / c.o + 1;
  return base;
}

// A predicate without an entry is taken as average: with 1000 triples and 10 predicates it counts
// as 100.
std::uint64_t constant_predicate_count(const Counts& c, const StatisticsSource& stats,
                                       const rdf::Term& predicate) {
  if (predicate.is_iri())
    if (auto n = stats.count_predicate_triples(predicate.value())) return *n;
  return c.t / c.p;
}

// Dividing the maximum by a tests for overflow before it happens; the a != 0 test guards that
// division. A product stuck at the maximum still compares as the most expensive, where a wrapped
// one could look cheap.
std::uint64_t saturating_multiply(std::uint64_t a, std::uint64_t b) {
  if (a != 0 && b > std::numeric_limits<std::uint64_t>::max() / a)
    return std::numeric_limits<std::uint64_t>::max();
  return a * b;
}

// Constants have an empty name and are skipped, so the empty string never enters the set as if it
// were bound.
void add_names(const sparql::TriplePattern& t, NameSet& names) {
  for (const sparql::TermPattern* p : {&t.subject, &t.predicate, &t.object}) {
    std::string name = pattern_name(*p);
    if (!name.empty()) names.insert(std::move(name));
  }
}

// The caller's bound names plus those a BGP estimate has added, without
// copying the caller's set.
struct Overlay {
  // Held by reference, so the caller's set must outlive the overlay.
  const NameSet& base;
  NameSet added;
  // Must follow the same rule as term_pattern_is_bound, or the same pattern would be costed
  // differently inside a BGP and alone.
  bool bound(const sparql::TermPattern& t) const {
    if (t.is_term() && !t.is_blank()) return true;
    const std::string name = pattern_name(t);
    return base.count(name) > 0 || added.count(name) > 0;
  }
};

// The bound test is a parameter so that a plain name set and an Overlay can share this code. A
// blank node as predicate is treated like a variable, since it too can be bound by an earlier
// pattern.
template <class IsBound>
std::uint64_t estimate_with(const Counts& c, const StatisticsSource& statistics,
                            const sparql::TriplePattern& pattern, const IsBound& is_bound) {
  const bool s = is_bound(pattern.subject);
  const bool o = is_bound(pattern.object);
  const sparql::TermPattern& p = pattern.predicate;
  if (p.is_term() && !p.is_blank())
    return table(c, Predicate::Constant, constant_predicate_count(c, statistics, p.term()), s, o);
  return table(c, is_bound(p) ? Predicate::BoundVariable : Predicate::FreeVariable, 0, s, o);
}

}  // namespace

// The "_:" prefix keeps a blank node labelled b apart from a variable named b, as both kinds of
// name share one NameSet.
std::string pattern_name(const sparql::TermPattern& position) {
  if (position.is_variable()) return position.variable().name;
  if (position.is_blank()) return "_:" + std::string(position.term().value());
  return {};
}

bool term_pattern_is_bound(const sparql::TermPattern& position, const NameSet& bound) {
  if (position.is_term() && !position.is_blank()) return true;
  return bound.count(pattern_name(position)) > 0;
}

bool plan_term_is_bound(const PlanTerm& position, const SlotSet& bound) {
  return !position.is_slot() || bound.count(position.slot()) > 0;
}

bool scan_has_bound_slot(const TripleScan& scan, const SlotSet& bound) {
  for (const PlanTerm* p : {&scan.subject, &scan.predicate, &scan.object})
    if (p->is_slot() && bound.count(p->slot())) return true;
  return false;
}

std::uint64_t estimate_pattern_cardinality(const StatisticsSource& statistics,
                                           const sparql::TriplePattern& pattern,
                                           const NameSet& bound) {
  return estimate_with(Counts(statistics), statistics, pattern,
                       [&](const sparql::TermPattern& t) { return term_pattern_is_bound(t, bound); });
}

// The slot counterpart of estimate_with: a position that is not a slot is a constant and so counts
// as bound.
std::uint64_t estimate_scan(const TripleScan& scan, const SlotSet& bound,
                            const StatisticsSource& statistics) {
  const Counts c(statistics);
  const bool s = plan_term_is_bound(scan.subject, bound);
  const bool o = plan_term_is_bound(scan.object, bound);
  if (!scan.predicate.is_slot())
    return table(c, Predicate::Constant,
                 constant_predicate_count(c, statistics, scan.predicate.term()), s, o);
  const bool p_bound = bound.count(scan.predicate.slot()) > 0;
  return table(c, p_bound ? Predicate::BoundVariable : Predicate::FreeVariable, 0, s, o);
}

std::size_t cheapest_triple_pattern(const std::vector<const sparql::TriplePattern*>& remaining,
                                    const NameSet& bound, const StatisticsSource& statistics) {
  std::size_t best = 0;
  std::uint64_t best_estimate = estimate_pattern_cardinality(statistics, *remaining[0], bound);
  for (std::size_t i = 1; i < remaining.size(); ++i) {
    std::uint64_t e = estimate_pattern_cardinality(statistics, *remaining[i], bound);
    // The strict comparison is what keeps the earliest pattern on a tie.
    if (e < best_estimate) best = i, best_estimate = e;
  }
  return best;
}

// An empty BGP gives 1, the neutral factor of a product. The counts are read once here and reused
// for all the rounds of the greedy loop.
std::uint64_t estimate_join_operand(const sparql::GraphPattern& operand, const NameSet& bound,
                                    const StatisticsSource& statistics) {
  const Counts c(statistics);
  if (const auto* bgp = operand.get_if<sparql::Bgp>()) {
    Overlay working{bound, {}};
    auto is_bound = [&](const sparql::TermPattern& t) { return working.bound(t); };
    std::vector<const sparql::TriplePattern*> remaining;
    for (const auto& t : bgp->triples) remaining.push_back(&t);
    std::uint64_t product = 1;
    bool first = true;
    while (!remaining.empty()) {
      // The cheapest pattern, the earliest on ties.
      std::size_t best = 0;
      std::uint64_t best_estimate = estimate_with(c, statistics, *remaining[0], is_bound);
      for (std::size_t i = 1; i < remaining.size(); ++i) {
        std::uint64_t e = estimate_with(c, statistics, *remaining[i], is_bound);
        if (e < best_estimate) best = i, best_estimate = e;
      }
      // Refers to the caller's pattern, not to the list entry, so it stays valid after the erase.
      const sparql::TriplePattern& t = *remaining[best];
      remaining.erase(remaining.begin() + static_cast<std::ptrdiff_t>(best));
      // A later pattern on an already bound subject adds no factor.
      if (first || !working.bound(t.subject)) product = saturating_multiply(product, best_estimate);
      first = false;
      add_names(t, working.added);
    }
    return product;
  }
  if (const auto* path = operand.get_if<sparql::PathPattern>()) {
    const bool s = term_pattern_is_bound(path->subject, bound);
    const bool o = term_pattern_is_bound(path->object, bound);
    if (s && o) return 1;
    if (!s && !o) return c.t;
    // One bound end, whichever it is: 1000 triples over 100 subjects give 1000/100/2+1 = 6.
    return c.t / c.s / 2 + 1;
  }
  return c.t;
}

void order_bgp_scans(std::vector<TripleScan>& scans, Slot this_slot,
                     const StatisticsSource& statistics) {
  if (scans.size() < 2) return;
  // The slot of the current node has its value before the first scan runs, so scans using it count
  // as connected from the start.
  SlotSet bound{this_slot};
  std::vector<TripleScan> out;
  out.reserve(scans.size());
  while (!scans.empty()) {
    // Pairs compare the first part first, so a connected scan estimated at 500 goes before an
    // unconnected one estimated at 3. This puts off cross products until no connected scan is
    // left.
    auto key = [&](const TripleScan& s) {
      return std::pair<int, std::uint64_t>(scan_has_bound_slot(s, bound) ? 0 : 1,
                                            estimate_scan(s, bound, statistics));
    };
    std::size_t best = 0;
    auto best_key = key(scans[0]);
    for (std::size_t i = 1; i < scans.size(); ++i) {
      auto k = key(scans[i]);
      if (k < best_key) best = i, best_key = k;
    }
    // Moved out before the erase, which shifts the later scans down and keeps their relative order
    // for ties.
    TripleScan pick = std::move(scans[best]);
    scans.erase(scans.begin() + static_cast<std::ptrdiff_t>(best));
    for (const PlanTerm* p : {&pick.subject, &pick.predicate, &pick.object})
      if (p->is_slot()) bound.insert(p->slot());
    out.push_back(std::move(pick));
  }
  scans = std::move(out);
}

}  // namespace vezuzo::opt::sparql_native
