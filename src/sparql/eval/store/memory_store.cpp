/*
 * Stores terms once under dense ids and keeps quads as id triples grouped by graph, so matching a
 * pattern compares integers. Additions append a row and mark the graph dirty; the next read that
 * needs its ranges sorts the rows, drops duplicates and derives the two rotated copies. scan() and
 * estimate() share one range search over these orders, and scan() turns the rows it finds back to
 * subject, predicate, object. Id 0 stands for the default graph and has no term.
 */
#include "sparql/eval/store/memory_store.h"

#include <algorithm>

#include "base/result.h"

namespace vezuzo::sparql {

namespace {
using Row = std::array<TermId, 3>;
}

// One graph: pending rows plus three sorted permutations. Order k holds rows
// rotated so the leading bound positions form a prefix: SPO (s,p,o),
// POS (p,o,s), OSP (o,s,p).
struct MemoryStore::GraphIndex {
  std::vector<Row> rows;  // SPO order once built
  mutable std::vector<Row> pos, osp;
  mutable bool dirty = false;

  void build() const {
    if (!dirty) return;
    auto& self = const_cast<GraphIndex&>(*this);
    std::sort(self.rows.begin(), self.rows.end());
    // unique() removes equal neighbours, so the sort has to come first; the copies made below then
    // hold no duplicates either.
    self.rows.erase(std::unique(self.rows.begin(), self.rows.end()), self.rows.end());
    pos.resize(rows.size());
    osp.resize(rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
      const Row& r = rows[i];
      pos[i] = {r[1], r[2], r[0]};
      osp[i] = {r[2], r[0], r[1]};
    }
    std::sort(pos.begin(), pos.end());
    std::sort(osp.begin(), osp.end());
    dirty = false;
  }

  // Chooses an order and the bound prefix for a pattern; returns the range and
  // how to rotate a stored row back to (s,p,o).
  struct Range {
    // Pointers into one of the three vectors, good until the graph is added to or rebuilt.
    const Row* begin;
    const Row* end;
    int rotation;  // 0 SPO, 1 POS, 2 OSP
  };

  // Picks the order in which the bound positions come first. For p=5, o=7 that is POS with key
  // {5,7,0} and len 2, so the triple (3,5,7), stored there as {5,7,3}, falls in the range. With
  // nothing bound, len stays 0 and the whole of rows is returned.
  Range range(std::optional<TermId> s, std::optional<TermId> p, std::optional<TermId> o) const {
    build();
    const std::vector<Row>* order = &rows;
    int rotation = 0;
    Row key{};
    int len = 0;
    if (s && p) {
      key = {*s, *p, o ? *o : 0};
      len = o ? 3 : 2;
    } else if (s && o) {
      order = &osp, rotation = 2, key = {*o, *s, 0}, len = 2;
    } else if (s) {
      key = {*s, 0, 0}, len = 1;
    } else if (p) {
      order = &pos, rotation = 1, key = {*p, o ? *o : 0, 0}, len = o ? 2 : 1;
    } else if (o) {
      order = &osp, rotation = 2, key = {*o, 0, 0}, len = 1;
    }
    const Row* first = order->data();
    const Row* last = first + order->size();
    if (len > 0) {
      // Compares just the first len ids, so the zeros filling the rest of the key play no part.
      auto less = [len](const Row& a, const Row& b) {
        for (int i = 0; i < len; ++i)
          if (a[i] != b[i]) return a[i] < b[i];
        return false;
      };
      auto [lo, hi] = std::equal_range(first, last, key, less);
      first = lo, last = hi;
    }
    return Range{first, last, rotation};
  }
};

// Fills index 0, so that the first interned term gets id 1.
MemoryStore::MemoryStore() { terms_.emplace_back(); }
// Defined here, where GraphIndex is complete, as unique_ptr needs to destroy it.
MemoryStore::~MemoryStore() = default;
MemoryStore::MemoryStore(MemoryStore&&) noexcept = default;
MemoryStore& MemoryStore::operator=(MemoryStore&&) noexcept = default;

MemoryStore::GraphIndex* MemoryStore::graph_index(TermId g, bool create) {
  auto it = graphs_.find(g);
  if (it != graphs_.end()) return it->second.get();
  if (!create) return nullptr;
  return graphs_.emplace(g, std::make_unique<GraphIndex>()).first->second.get();
}

const MemoryStore::GraphIndex* MemoryStore::graph_index(TermId g) const {
  auto it = graphs_.find(g);
  return it == graphs_.end() ? nullptr : it->second.get();
}

void MemoryStore::add(const rdf::Term& s, const rdf::Term& p, const rdf::Term& o,
                      const rdf::Term& graph) {
  add_ids(intern(s), intern(p), intern(o), graph.is_null() ? 0 : intern(graph));
}

void MemoryStore::add_ids(TermId s, TermId p, TermId o, TermId graph) {
  GraphIndex* index = graph_index(graph, true);
  // Repeats are accepted here and dropped by the next build().
  index->rows.push_back({s, p, o});
  index->dirty = true;
}

void MemoryStore::ensure_graph(const rdf::Term& graph) {
  graph_index(graph.is_null() ? 0 : intern(graph), true);
}

void MemoryStore::freeze() const {
  for (auto& [g, index] : graphs_) index->build();
}

std::size_t MemoryStore::size() const {
  std::size_t n = 0;
  for (auto& [g, index] : graphs_) {
    // Unbuilt rows may hold repeats; a quad added twice has to count once.
    index->build();
    n += index->rows.size();
  }
  return n;
}

void MemoryStore::scan(std::optional<TermId> s, std::optional<TermId> p,
                       std::optional<TermId> o, const GraphSelector<TermId>& graph,
                       const QuadSink& sink) const {
  // Returns false once the sink asks to stop, which also ends the walk over the remaining named
  // graphs. The sink must not add to the graph being scanned: that can move the rows under r.
  auto scan_one = [&](TermId g, const GraphIndex& index) {
    auto range = index.range(s, p, o);
    for (const Row* r = range.begin; r != range.end; ++r) {
      Quad q{};
      switch (range.rotation) {
        case 0: q = {(*r)[0], (*r)[1], (*r)[2], g}; break;
        case 1: q = {(*r)[2], (*r)[0], (*r)[1], g}; break;
        default: q = {(*r)[1], (*r)[2], (*r)[0], g}; break;
      }
      if (!sink(q)) return false;
    }
    return true;
  };
  switch (graph.scope) {
    case GraphScope::Default:
      if (const GraphIndex* index = graph_index(0)) scan_one(0, *index);
      return;
    case GraphScope::Named:
      if (graph.name == 0) return;
      if (const GraphIndex* index = graph_index(graph.name)) scan_one(graph.name, *index);
      return;
    case GraphScope::AnyNamed:
      for (auto& [g, index] : graphs_)
        if (g != 0 && !scan_one(g, *index)) return;
      return;
  }
}

std::size_t MemoryStore::estimate(std::optional<TermId> s, std::optional<TermId> p,
                                  std::optional<TermId> o,
                                  const GraphSelector<TermId>& graph) const {
  auto count = [&](const GraphIndex* index) -> std::size_t {
    if (!index) return 0;
    auto range = index->range(s, p, o);
    // The exact number of matching rows, as range() has removed duplicates by then.
    return static_cast<std::size_t>(range.end - range.begin);
  };
  switch (graph.scope) {
    case GraphScope::Default: return count(graph_index(0));
    case GraphScope::Named: return graph.name == 0 ? 0 : count(graph_index(graph.name));
    case GraphScope::AnyNamed: {
      std::size_t n = 0;
      for (auto& [g, index] : graphs_)
        if (g != 0) n += count(index.get());
      return n;
    }
  }
  return 0;
}

void MemoryStore::named_graphs(const std::function<void(TermId)>& sink) const {
  for (auto& [g, index] : graphs_)
    if (g != 0) sink(g);
}

std::optional<TermId> MemoryStore::find(const rdf::Term& term) const {
  return find(term, term.hash());
}

std::optional<TermId> MemoryStore::find(const rdf::Term& term, std::size_t hash) const {
  const TermId id = slots_.find(hash, [&](TermId known) { return terms_[known] == term; });
  if (id == rdf::IdTable::kNone) return std::nullopt;
  return id;
}

// Terms compare language tags without case, so "a"@EN in a query finds
// "a"@en in the data; the store keeps the spelling it met first.
TermId MemoryStore::intern(const rdf::Term& term) {
  const std::size_t hash = term.hash();
  if (auto id = find(term, hash)) return *id;
  // Ids must stay below kNone, which find() takes to mean no entry.
  VZ_CHECK(terms_.size() < rdf::IdTable::kNone - 1, "term id space exhausted");
  const auto id = static_cast<TermId>(terms_.size());
  terms_.push_back(term);
  // The table is refilled from terms_ up to but not including the new id, which the insert below
  // adds. For new id 4, terms_ holds 5 entries, the table is reset for 10 and ids 1 to 3 go back
  // in.
  if (slots_.needs_room()) {
    slots_.reset(terms_.size() * 2);
    for (TermId i = 1; i < id; ++i) slots_.insert_new(terms_[i].hash(), i);
  }
  slots_.insert_new(hash, id);
  return id;
}

// The result points into terms_, so an intern() that adds a term may invalidate it. Id 0 is
// refused.
const rdf::Term* MemoryStore::term_ptr(TermId id) const {
  VZ_CHECK(id > 0 && id < terms_.size(), "term id known to the store");
  return &terms_[id];
}

rdf::Term MemoryStore::term(TermId id) const { return *term_ptr(id); }

}  // namespace vezuzo::sparql
