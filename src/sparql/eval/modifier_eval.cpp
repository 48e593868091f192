// Solution modifiers: ORDER BY, projection (also of sub-selects), DISTINCT
// and LIMIT/OFFSET.

#include <algorithm>
#include <unordered_set>

#include "sparql/eval/executor.h"
#include "sparql/eval/term_compare.h"
#include "sparql/eval/value_bridge.h"

namespace vezuzo::sparql::eval {

namespace {

// Hashes the term ids slot by slot, unbound slots included, so rows that are equal as a whole
// share a hash. Slot order matters: swapping two ids generally gives another hash.
struct RowHash {
  std::size_t operator()(const Row& r) const {
    std::size_t h = 0xcbf29ce484222325ull;
    for (TermId id : r) h = (h ^ id) * 0x100000001b3ull;
    return h;
  }
};

}  // namespace

// Asks the inner pattern for its rows without passing a limit, because the last row produced may
// sort first.
base::Result<Rows> Executor::eval_order_by(const OrderBy& o, const Row& seed,
                                           const ActiveGraph& graph) {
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
      // An expression error becomes the null term, which order_terms ranks below everything: such
      // rows come first ascending and last descending.
      Key k{v ? *v : rdf::Term(), std::nullopt};
      if (v) k.number = parse_numeric(*v);
      keys.push_back(std::move(k));
    }
    keyed.emplace_back(std::move(keys), i);
  }
  // value() shows an error only as none, so a failure that must end the run is looked for here,
  // before any sorting.
  if (failure_) return *failure_;
  // Two numbers compare by parsed value, so 2 comes before 10 although its text sorts after; any
  // other pair goes to order_terms.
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
  // The first condition that tells two rows apart decides. DESC flips the test and not the sort,
  // so full ties are false both ways and keep their input order.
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

// Projection neither adds nor drops rows, so the caller's limit passes to the inner pattern
// unchanged.
base::Result<Rows> Executor::eval_project(const Project& p, const Row& seed,
                                          const ActiveGraph& graph, std::size_t limit) {
  std::vector<bool> keep(slots_.size(), false);
  for (const auto& var : p.variables) keep[slots_.find(var.name)] = true;
  for (std::size_t i = 0; i < keep.size(); ++i) keep[i] = keep[i] || fixed_[i];
  Row inner_seed = seed;
  // A variable that is not projected is local to the sub-select. An outer ?x must not restrict an
  // inner ?x of the same name, so its seed binding is cleared before evaluation.
  for (std::size_t i = 0; i < inner_seed.size(); ++i)
    if (!keep[i]) inner_seed[i] = kUnbound;
  VZ_ASSIGN_OR_RETURN(Rows rows, eval(*p.inner, inner_seed, graph, limit));
  for (Row& r : rows) {
    // Local bindings are dropped and the outer ones put back, so the row fits the caller's seed
    // again.
    for (std::size_t i = 0; i < r.size(); ++i)
      if (!keep[i]) r[i] = seed[i];
  }
  return rows;
}

// Keeps the first of equal rows, so an order set by the inner pattern survives. The set stores a
// copy, which leaves r free to be moved.
base::Result<Rows> Executor::eval_distinct(const Distinct& d, const Row& seed,
                                           const ActiveGraph& graph) {
  VZ_ASSIGN_OR_RETURN(Rows rows, eval(*d.inner, seed, graph));
  std::unordered_set<Row, RowHash> seen;
  Rows out;
  for (Row& r : rows)
    if (seen.insert(r).second) out.push_back(std::move(r));
  return out;
}

base::Result<Rows> Executor::eval_slice(const Slice& s, const Row& seed,
                                        const ActiveGraph& graph, std::size_t limit) {
  // The inner rows needed: the skipped ones plus what the slice and its caller keep.
  std::uint64_t take = s.length ? std::min<std::uint64_t>(*s.length, limit) : limit;
  // With OFFSET 10 LIMIT 5 and a caller that wants 3, take is 3 and 13 inner rows are requested.
  // Comparing against kNoLimit - start avoids a sum that would overflow.
  std::size_t wanted = take >= kNoLimit - s.start ? kNoLimit : s.start + take;
  VZ_ASSIGN_OR_RETURN(Rows rows, eval(*s.inner, seed, graph, wanted));
  // An offset beyond the last row is clamped to the row count, which keeps the iterator below
  // inside the vector.
  std::size_t start = std::min<std::uint64_t>(s.start, rows.size());
  std::size_t end = rows.size();
  if (s.length) end = std::min<std::uint64_t>(end, start + *s.length);
  return Rows(std::make_move_iterator(rows.begin() + start),
              std::make_move_iterator(rows.begin() + end));
}

}  // namespace vezuzo::sparql::eval
