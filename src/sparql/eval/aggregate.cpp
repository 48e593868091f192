// GROUP BY and the aggregates. Rows are grouped on the key slots; with no
// key the whole input is one group even when empty (COUNT gives 0). An
// aggregate whose values raise an error is unbound for that group.

#include <map>
#include <unordered_map>
#include <unordered_set>

#include "sparql/eval/executor.h"
#include "sparql/eval/value_bridge.h"
#include "xsd/arithmetic.h"
#include "sparql/eval/term_compare.h"

namespace vezuzo::sparql::eval {

namespace {

// Mixes ids in sequence, so their order affects the hash. It also serves whole rows in
// COUNT(DISTINCT *).
struct KeyHash {
  std::size_t operator()(const std::vector<TermId>& k) const {
    std::size_t h = 0xcbf29ce484222325ull;
    for (TermId id : k) h = (h ^ id) * 0x100000001b3ull;
    return h;
  }
};

struct TermVectorHash {
  std::size_t operator()(const rdf::Term& t) const { return t.hash(); }
};

}  // namespace

// Evaluates the inner pattern, splits its rows into groups in order of first appearance, then
// computes the aggregates group by group. Each group yields one output row.
base::Result<Rows> Executor::eval_group(const Group& group, const Row& seed,
                                        const ActiveGraph& graph) {
  VZ_ASSIGN_OR_RETURN(Rows rows, eval(*group.inner, seed, graph));
  std::vector<int> key_slots;
  for (const auto& v : group.variables) key_slots.push_back(slots_.find(v.name));

  std::unordered_map<std::vector<TermId>, std::size_t, KeyHash> index;
  std::vector<std::vector<TermId>> keys;
  std::vector<std::vector<const Row*>> members;
  for (const Row& r : rows) {
    std::vector<TermId> key;
    key.reserve(key_slots.size());
    for (int s : key_slots) key.push_back(r[s]);
    // keys.size() is the number the next group will get. The key is passed as an lvalue and copied
    // into the map, so it can still be moved into keys below; keys and members grow together and
    // share that number.
    auto [it, inserted] = index.try_emplace(key, keys.size());
    if (inserted) {
      keys.push_back(std::move(key));
      members.emplace_back();
    }
    // Points into rows, which must not be changed until the last group is done.
    members[it->second].push_back(&r);
  }
  // With keys written, empty input leaves no groups and gives no rows.
  if (keys.empty() && key_slots.empty()) {
    keys.emplace_back();
    members.emplace_back();
  }

  Rows out;
  out.reserve(keys.size());
  for (std::size_t g = 0; g < keys.size(); ++g) {
    // Starting from seed, not from a member row, keeps inner variables that are not keys out of
    // the result.
    Row result = seed;
    for (std::size_t k = 0; k < key_slots.size(); ++k) result[key_slots[k]] = keys[g][k];
    for (const auto& binding : group.aggregates) {
      const Aggregate& agg = binding.aggregate;
      int target = slots_.find(binding.variable.name);
      // The values the aggregate sees; a failed evaluation marks an error.
      std::vector<rdf::Term> values;
      bool error = false;
      std::size_t count_all = 0;
      // COUNT(*) counts rows and evaluates nothing; DISTINCT compares them slot by slot.
      if (!agg.expression) {
        if (agg.distinct) {
          std::unordered_set<Row, KeyHash> distinct;
          for (const Row* r : members[g]) distinct.insert(*r);
          count_all = distinct.size();
        } else {
          count_all = members[g].size();
        }
      } else {
        std::unordered_set<rdf::Term, TermVectorHash> seen;
        for (const Row* r : members[g]) {
          auto v = value(*agg.expression, *r, graph);
          // The loop goes on because COUNT and SAMPLE still use the values that worked. For 1, an
          // error and 3, COUNT gives 2 while SUM stays unbound.
          if (!v) {
            error = true;
            continue;
          }
          // insert copies the term, so it can still be moved into values.
          if (agg.distinct && !seen.insert(*v).second) continue;
          values.push_back(std::move(*v));
        }
      }
      // A failure recorded in failure_ ends the whole evaluation, unlike an expression error,
      // which affects one aggregate.
      if (failure_) return *failure_;
      std::optional<rdf::Term> outcome;
      switch (agg.function) {
        case AggregateFunction::Count:
          outcome = xsd_literal(std::to_string(agg.expression ? values.size() : count_all), "integer");
          break;
        case AggregateFunction::Sum:
        case AggregateFunction::Avg: {
          if (error) break;
          // Being the start value, 0 is also the SUM of no values. AVG skips the division then and
          // gives 0 too; for 1, 2 and 6 it divides 9 by 3.
          xsd::Value total = xsd::Value::integer(0);
          bool ok = true;
          for (const auto& v : values) {
            auto n = parse_numeric(v);
            // A value that is not numeric becomes a failed result, so it shares the exit of a
            // failed addition.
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
            // The comparisons are strict, so among terms that order equal the earliest is kept.
            int c = order_terms(v, best);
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
          std::string separator = agg.separator ? *agg.separator : " ";
          bool ok = true;
          for (std::size_t i = 0; i < values.size(); ++i) {
            // One blank node leaves the whole result unbound.
            if (values[i].is_blank()) {
              ok = false;
              break;
            }
            // No separator goes before the first value: "a" and "b" give "a b" by default, and no
            // values give an empty literal.
            if (i) text += separator;
            text += values[i].value();
          }
          if (!ok) break;
          outcome = rdf::Term::literal(text);
          break;
        }
        case AggregateFunction::Custom:
          // An IRI with no function found leaves the outcome unbound.
          if (const CustomFunction* fn = options_.find_function(agg.custom_iri.value())) {
            if (!error) outcome = (*fn)(values);
          }
          break;
      }
      // Without an outcome the slot keeps what seed had there; a negative target means there is no
      // slot to write.
      if (outcome && target >= 0) result[target] = intern(*outcome);
    }
    out.push_back(std::move(result));
  }
  return out;
}

}  // namespace vezuzo::sparql::eval
