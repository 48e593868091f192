// GROUP BY and the aggregates. Rows are grouped on the key slots; with no
// key the whole input is one group even when empty (COUNT gives 0). An
// aggregate whose values raise an error is unbound for that group.

#include <map>
#include <span>
#include <unordered_map>
#include <unordered_set>

#include "sparql/eval/executor.h"
#include "sparql/eval/functions/value_bridge.h"
#include "xsd/arithmetic.h"
#include "sparql/eval/functions/term_compare.h"

namespace vezuzo::sparql::eval {

namespace {

// Hashes a sequence of ids by xor and multiply, so their order counts. An empty key hashes to the
// starting constant, which lets a query without keys go through the same map as one with several.
// DISTINCT over whole rows uses it too.
struct KeyHash {
  std::size_t operator()(const std::vector<TermId>& k) const {
    std::size_t h = 0xcbf29ce484222325ull;
    for (TermId id : k) h = (h ^ id) * 0x100000001b3ull;
    return h;
  }
};

// Lets a set of terms use the term's own hash. DISTINCT over computed expressions needs it because
// those values are terms that have no id yet.
struct TermVectorHash {
  std::size_t operator()(const rdf::Term& t) const { return t.hash(); }
};

}  // namespace

// Works in three passes: number the group of each row, lay the members out group by group, then
// compute the aggregates of each group into a copy of seed. Groups come out in the order in which
// their first row appeared. The whole inner result stays in rows until the end, because the layout
// points into it.
base::Result<Rows> Executor::eval_group(const Group& group, const Row& seed,
                                        const ActiveGraph& graph) {
  VZ_ASSIGN_OR_RETURN(Rows rows, eval(*group.inner, seed, graph));
  std::vector<int> key_slots;
  for (const auto& v : group.variables) key_slots.push_back(slots_.find(v.name));

  // Each row's group number, keyed on ids; the members of a group are then
  // one run of a flat array (a counting sort), not a vector each.
  std::vector<std::uint32_t> group_of(rows.size());
  std::vector<std::vector<TermId>> keys;
  // With a single key the id itself is the map key, so no vector is built per lookup. Unbound is
  // an id like the others here: rows that lack the key form one group together.
  if (key_slots.size() == 1) {
    std::unordered_map<TermId, std::uint32_t> index;
    const int slot = key_slots[0];
    for (std::size_t i = 0; i < rows.size(); ++i) {
      auto [it, inserted] = index.try_emplace(rows[i][slot], std::uint32_t(keys.size()));
      if (inserted) keys.push_back({rows[i][slot]});
      group_of[i] = it->second;
    }
  } else {
    std::unordered_map<std::vector<TermId>, std::uint32_t, KeyHash> index;
    std::vector<TermId> key;
    for (std::size_t i = 0; i < rows.size(); ++i) {
      key.clear();
      for (int s : key_slots) key.push_back(rows[i][s]);
      // key is a scratch buffer reused from row to row and copied only when the combination is
      // new. keys.size() is read before the push, so the number given to a new group is its index
      // in keys.
      auto [it, inserted] = index.try_emplace(key, std::uint32_t(keys.size()));
      if (inserted) keys.push_back(key);
      group_of[i] = it->second;
    }
  }
  // With rows present the loop above has already made the empty key, so this adds a group only for
  // empty input.
  if (keys.empty() && key_slots.empty()) keys.emplace_back();
  std::vector<std::size_t> start(keys.size() + 1, 0);
  // Counts go one place to the right so that the running sum turns them into offsets. For group_of
  // 0, 1, 0 the counts are 0, 2, 1 and the sums 0, 2, 3: group 0 is flat[0] and flat[1], group 1
  // is flat[2].
  for (std::uint32_t g : group_of) ++start[g + 1];
  for (std::size_t g = 0; g < keys.size(); ++g) start[g + 1] += start[g];
  std::vector<const Row*> flat(rows.size());
  {
    // fill advances as members are placed, while start must stay intact for members_of. Going
    // through rows in order keeps the members of a group in input order, which the results of
    // SAMPLE and GROUP_CONCAT depend on.
    std::vector<std::size_t> fill(start.begin(), start.end() - 1);
    for (std::size_t i = 0; i < rows.size(); ++i) flat[fill[group_of[i]]++] = &rows[i];
  }
  auto members_of = [&](std::size_t g) {
    return std::span<const Row* const>(flat.data() + start[g], start[g + 1] - start[g]);
  };
  // COUNT results repeat; each count's literal is built and interned once.
  std::unordered_map<std::size_t, TermId> count_ids;

  Rows out;
  out.reserve(keys.size());
  for (std::size_t g = 0; g < keys.size(); ++g) {
    Row result = seed;
    for (std::size_t k = 0; k < key_slots.size(); ++k) result[key_slots[k]] = keys[g][k];
    for (const auto& binding : group.aggregates) {
      const Aggregate& agg = binding.aggregate;
      int target = slots_.find(binding.variable.name);
      // The values the aggregate sees; a failed evaluation marks an error.
      std::vector<rdf::Term> values;
      bool error = false;
      std::size_t count_all = 0;
      if (!agg.expression) {
        if (agg.distinct) {
          std::unordered_set<Row, KeyHash> distinct;
          for (const Row* r : members_of(g)) distinct.insert(*r);
          count_all = distinct.size();
        } else {
          count_all = members_of(g).size();
        }
      } else if (agg.function == AggregateFunction::Count && agg.expression->is_variable()) {
        // Counting a variable needs only whether, and for DISTINCT which
        // term, it is bound; one id per term.
        const int slot = slots_.find(agg.expression->variable.name);
        std::unordered_set<TermId> distinct;
        for (const Row* r : members_of(g)) {
          if (slot < 0 || (*r)[slot] == kUnbound) continue;
          // insert runs only under DISTINCT and tells whether the id is new: ids 7, 7, 9 count as
          // 3 without DISTINCT and as 2 with it.
          if (!agg.distinct || distinct.insert((*r)[slot]).second) ++count_all;
        }
      } else {
        std::unordered_set<rdf::Term, TermVectorHash> seen;
        for (const Row* r : members_of(g)) {
          auto v = value(*agg.expression, *r, graph);
          if (!v) {
            // The loop goes on after an error because COUNT and SAMPLE still use the values that
            // did evaluate; the other aggregates give up once the flag is set.
            error = true;
            continue;
          }
          if (agg.distinct && !seen.insert(*v).second) continue;
          values.push_back(std::move(*v));
        }
      }
      // A failure that ends the run is returned before a result is built from an incomplete set of
      // values.
      if (failure_) return *failure_;
      std::optional<rdf::Term> outcome;
      switch (agg.function) {
        case AggregateFunction::Count: {
          const bool counted = !agg.expression || agg.expression->is_variable();
          const std::size_t n = counted ? count_all : values.size();
          auto [it, inserted] = count_ids.try_emplace(n, kUnbound);
          if (inserted) it->second = intern(xsd_literal(std::to_string(n), "integer"));
          if (target >= 0) result[target] = it->second;
          break;
        }
        case AggregateFunction::Sum:
        case AggregateFunction::Avg: {
          if (error) break;
          // Starting at integer 0 makes the sum of no values 0, and their average too, since the
          // division is skipped for an empty list. One value that is not a number leaves the
          // aggregate unbound.
          xsd::Value total = xsd::Value::integer(0);
          bool ok = true;
          for (const auto& v : values) {
            auto n = parse_numeric(v);
            auto sum = n ? xsd::add(total, *n) : base::Result<xsd::Value>(base::fail("not a number"));
            if (!sum.ok()) {
              ok = false;
              break;
            }
            total = std::move(*sum);
          }
          if (!ok) break;
          if (agg.function == AggregateFunction::Avg && !values.empty()) {
            auto avg = xsd::divide(total, xsd::Value::integer(std::int64_t(values.size())));
            if (!avg.ok()) break;
            total = std::move(*avg);
          }
          if (rdf::Term t = value_term(total); !t.is_null()) outcome = t;
          break;
        }
        case AggregateFunction::Min:
        case AggregateFunction::Max: {
          if (error || values.empty()) break;
          rdf::Term best = values[0];
          for (const auto& v : values) {
            int c = order_terms(v, best);
            // The comparison is strict, so among terms that order as equal the earliest one stays.
            if (agg.function == AggregateFunction::Min ? c < 0 : c > 0) best = v;
          }
          outcome = best;
          break;
        }
        case AggregateFunction::Sample:
          if (!values.empty()) outcome = values[0];
          break;
        case AggregateFunction::GroupConcat: {
          if (error) break;
          std::string text;
          // No values give an empty literal, not an unbound result; a blank node among them leaves
          // it unbound.
          std::string separator = agg.separator ? *agg.separator : " ";
          bool ok = true;
          for (std::size_t i = 0; i < values.size(); ++i) {
            if (values[i].is_blank()) {
              ok = false;
              break;
            }
            if (i) text += separator;
            text += values[i].value();
          }
          if (!ok) break;
          outcome = rdf::Term::literal(text);
          break;
        }
        case AggregateFunction::Custom:
          if (const CustomFunction* fn = options_.find_function(agg.custom_iri.value())) {
            if (!error) outcome = (*fn)(values);
          }
          break;
      }
      if (outcome && target >= 0) result[target] = intern(*outcome);
    }
    out.push_back(std::move(result));
  }
  return out;
}

}  // namespace vezuzo::sparql::eval
