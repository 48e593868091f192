// ORDER BY: the whole input sorted, or under a LIMIT only the rows it keeps.

#include <algorithm>

#include "sparql/eval/operators/cursor.h"
#include "sparql/eval/executor.h"
#include "sparql/eval/functions/term_compare.h"
#include "sparql/eval/functions/value_bridge.h"

namespace vezuzo::sparql::eval {

base::Result<Rows> Executor::eval_order_by(const OrderBy& o, const Row& seed,
                                           const ActiveGraph& graph, std::size_t keep) {
  VZ_ASSIGN_OR_RETURN(CursorPtr input, open(*o.inner, seed, graph));
  // Sort keys once per row (numbers parsed once); the arrival number breaks
  // ties, which keeps the sort stable.
  struct Key {
    rdf::Term term;
    std::optional<xsd::Value> number;
  };
  struct Entry {
    std::vector<Key> keys;
    std::size_t arrival;
    Row row;
  };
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
  auto before = [&](const Entry& a, const Entry& b) {
    for (std::size_t k = 0; k < o.conditions.size(); ++k) {
      int c = compare_keys(a.keys[k], b.keys[k]);
      if (c != 0) return o.conditions[k].descending ? c > 0 : c < 0;
    }
    return a.arrival < b.arrival;
  };
  // Under a LIMIT only the first `keep` rows are held: a heap whose top is
  // the last of them.
  const bool bounded = keep != kNoLimit;
  std::vector<Entry> entries;
  for (std::size_t arrival = 0;; ++arrival) {
    VZ_ASSIGN_OR_RETURN(std::optional<Row> row, input->next());
    if (!row) break;
    Entry entry{{}, arrival, std::move(*row)};
    entry.keys.reserve(o.conditions.size());
    for (const auto& c : o.conditions) {
      auto v = value(c.expression, entry.row, graph);
      Key k{v ? *v : rdf::Term(), std::nullopt};
      if (v) k.number = parse_numeric(*v);
      entry.keys.push_back(std::move(k));
    }
    if (failure_) return *failure_;
    if (bounded && entries.size() == keep) {
      if (keep == 0 || !before(entry, entries.front())) continue;
      std::pop_heap(entries.begin(), entries.end(), before);
      entries.back() = std::move(entry);
    } else {
      entries.push_back(std::move(entry));
    }
    if (bounded) std::push_heap(entries.begin(), entries.end(), before);
    if (over_row_limit(entries.size())) return too_many_rows();
  }
  if (bounded) std::sort_heap(entries.begin(), entries.end(), before);
  else std::sort(entries.begin(), entries.end(), before);
  Rows out;
  out.reserve(entries.size());
  for (Entry& e : entries) out.push_back(std::move(e.row));
  return out;
}

}  // namespace vezuzo::sparql::eval
