#pragma once
// Dataset counts that order the joins of a native plan, and the estimates
// built on them. The estimates are heuristics for ordering only: they never
// change which rows a plan yields. All arithmetic is on u64, divisions
// truncate, and the four counts are raised to at least 1 before use.
//
// StatisticsSource is what the lowering reads; a frozen dataset can
// implement it directly. PlanStatistics is the plain table form of it.

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "opt/sparql_native/native_plan.h"
#include "sparql/algebra/graph_pattern.h"

namespace vezuzo::opt::sparql_native {

class StatisticsSource {
 public:
  virtual ~StatisticsSource() = default;
  virtual std::uint64_t count_triples() const = 0;
  virtual std::uint64_t count_subjects() const = 0;  // distinct subjects
  virtual std::uint64_t count_objects() const = 0;   // distinct objects
  virtual std::uint64_t count_predicates() const = 0;  // distinct predicates
  // Triples whose predicate is this IRI; none when the predicate has no entry.
  virtual std::optional<std::uint64_t> count_predicate_triples(std::string_view iri) const = 0;
};

struct PlanStatistics final : StatisticsSource {
  std::unordered_map<std::string, std::uint64_t> predicate_triples;
  std::uint64_t triple_count = 0;
  std::uint64_t subject_count = 0;
  std::uint64_t object_count = 0;
  std::uint64_t predicate_count = 0;

  std::uint64_t count_triples() const override { return triple_count; }
  std::uint64_t count_subjects() const override { return subject_count; }
  std::uint64_t count_objects() const override { return object_count; }
  std::uint64_t count_predicates() const override { return predicate_count; }
  std::optional<std::uint64_t> count_predicate_triples(std::string_view iri) const override;
};

using NameSet = std::unordered_set<std::string>;
using SlotSet = std::set<Slot>;

// The name a term pattern binds: a variable's name, "_:" and a blank node's
// label; empty for a constant.
std::string pattern_name(const sparql::TermPattern& position);

// A constant is bound; a variable or blank node when its name is in the set.
bool term_pattern_is_bound(const sparql::TermPattern& position, const NameSet& bound);
bool plan_term_is_bound(const PlanTerm& position, const SlotSet& bound);
// Whether subject, predicate or object is a slot of the set.
bool scan_has_bound_slot(const TripleScan& scan, const SlotSet& bound);

std::uint64_t estimate_pattern_cardinality(const StatisticsSource& statistics,
                                           const sparql::TriplePattern& pattern,
                                           const NameSet& bound);
std::uint64_t estimate_scan(const TripleScan& scan, const SlotSet& bound,
                            const StatisticsSource& statistics);
// A BGP (greedy product, saturating at the u64 maximum) or a path pattern;
// any other operand is estimated as the triple count.
std::uint64_t estimate_join_operand(const sparql::GraphPattern& operand, const NameSet& bound,
                                    const StatisticsSource& statistics);
// Index of the pattern with the smallest estimate, the earliest on ties;
// the list must not be empty.
std::size_t cheapest_triple_pattern(const std::vector<const sparql::TriplePattern*>& remaining,
                                    const NameSet& bound, const StatisticsSource& statistics);
// Greedy order of one BGP's scans: connected to what is bound first, then
// by estimate; ties keep the query's order.
void order_bgp_scans(std::vector<TripleScan>& scans, Slot this_slot,
                     const StatisticsSource& statistics);

}  // namespace vezuzo::opt::sparql_native
