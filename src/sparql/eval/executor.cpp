/*
 * Opens a query's algebra nodes as cursors of rows and manages the ids of the terms those rows
 * hold. open() counts nesting and passes the node to open_node(), which chooses the operator;
 * eval() pulls such a cursor into memory under the interrupt, row limit and failure checks. A term
 * the dataset lacks gets a run-local id counted down from the top of the id range, and estimate()
 * knows that such an id matches nothing. Slots should be collected before an Executor is built,
 * since its fixed and join-bound masks take their size from the table at that moment.
 */
#include "sparql/eval/executor.h"

#include <algorithm>

#include "base/interrupt.h"
#include "sparql/eval/operators/cursor.h"


namespace vezuzo::sparql::eval {

namespace {

base::Error depth_error() {
  return base::fail("query nested too deeply (more than " + std::to_string(kMaxDepth) +
                    " levels)");
}

}  // namespace

int SlotTable::slot(const std::string& name) {
  // The size is read before the name is appended, so a new name's number is its index in names_:
  // the first gets 0, the second 1. name() relies on this.
  auto [it, inserted] = slots_.try_emplace(name, static_cast<int>(names_.size()));
  if (inserted) names_.push_back(name);
  return it->second;
}

// Gives -1 for an unknown name and adds nothing, so it can be used while rows already have their
// width.
int SlotTable::find(const std::string& name) const {
  auto it = slots_.find(name);
  return it == slots_.end() ? -1 : it->second;
}

Executor::Executor(EvalDataset& dataset, const EvaluatorOptions& options, SlotTable& slots,
                   const Query& query)
    : dataset_(dataset), options_(options), slots_(slots), fixed_(slots.size(), false),
      join_bound_(slots.size(), false) {
  if (query.base_iri) functions_.base_iri = *query.base_iri;
  if (query.dataset) {
    // Both lists are set as soon as the query has a dataset clause, even when one stays empty. An
    // empty list means no graphs, while an unset one means the dataset's own; FROM NAMED alone
    // thus leaves an empty default graph.
    default_graphs_.emplace();
    for (const auto& g : query.dataset->default_graphs) default_graphs_->push_back(intern(g));
    named_graphs_.emplace();
    for (const auto& g : query.dataset->named_graphs) named_graphs_->push_back(intern(g));
  }
}

base::Result<CursorPtr> Executor::open(const GraphPattern& pattern, const Row& seed,
                                       const ActiveGraph& graph) {
  // With kMaxDepth at 400, opening from depth 400 raises the count to 401 and fails. The guard
  // ends with this call although the cursor lives on, which is why later opens go through
  // open_at().
  DepthGuard guard(*this);
  if (guard.too_deep()) return depth_error();
  return open_node(pattern, seed, graph);
}

base::Result<CursorPtr> Executor::open_at(int depth, const GraphPattern& pattern, const Row& seed,
                                          const ActiveGraph& graph) {
  // A cursor opens its inputs while it is pulled; they count from its own
  // depth, not from wherever the pull came from.
  return at_depth(depth, [&] { return open(pattern, seed, graph); });
}

base::Result<Rows> Executor::eval(const GraphPattern& pattern, const Row& seed,
                                  const ActiveGraph& graph, std::size_t limit) {
  VZ_ASSIGN_OR_RETURN(CursorPtr cursor, open(pattern, seed, graph));
  Rows out;
  // A limit of 0 still opens the pattern, so errors from opening show, but pulls no row.
  while (out.size() < limit) {
    VZ_TRY(base::check_interrupt());
    VZ_ASSIGN_OR_RETURN(std::optional<Row> row, cursor->next());
    if (!row) break;
    out.push_back(std::move(*row));
    // Tested after the row is added: exactly row_limit() rows pass, and one more fails the run.
    if (over_row_limit(out.size())) return too_many_rows();
  }
  // A failure inside an expression looks like an ordinary SPARQL error to the cursor, which may
  // then end normally. Without this test the incomplete rows would pass for an answer.
  if (failure_) return *failure_;
  return out;
}

base::Error Executor::too_many_rows() const {
  return base::fail("query needs more than " + std::to_string(options_.row_limit()) +
                    " rows at one step");
}

std::vector<TermId> Executor::named_graphs() {
  if (named_graphs_) return *named_graphs_;
  std::vector<TermId> out;
  dataset_.named_graphs([&](TermId g) { out.push_back(g); });
  return out;
}

template <class Same>
std::optional<TermId> Executor::find_local(std::size_t hash, Same same) const {
  const std::uint32_t index =
      local_table_.find(hash, [&](std::uint32_t i) { return same(local_terms_[i]); });
  if (index == rdf::IdTable::kNone) return std::nullopt;
  // Index 0 becomes kUnbound - 1, since kUnbound itself is reserved for an empty slot.
  return kUnbound - 1 - index;
}

TermId Executor::intern(const rdf::Term& t) {
  // The data never changes during a run, so a term is either the data's or
  // local, never both, and the two tables can be read in either order: the
  // local slot is fetched while the dataset looks.
  const std::size_t hash = t.hash();
  local_table_.prefetch(hash);
  if (auto id = dataset_.find(t)) return *id;
  if (auto id = find_local(hash, [&](const rdf::Term& local) { return local == t; })) return *id;
  return add_local(t, hash);
}

TermId Executor::intern_literal(const rdf::LiteralView& literal) {
  // A value computed again (a repeated sum, say) is found without a term;
  // the dataset's slot is fetched while the run's table is read.
  const std::size_t hash = literal.hash();
  dataset_.prefetch(hash);
  // intern() fills this same table under Term::hash(), so the view's hash has to equal that of the
  // term it would become; otherwise one literal could get two ids.
  if (auto id = find_local(hash, [&](const rdf::Term& local) { return literal.matches(local); }))
    return *id;
  rdf::Term t = literal.to_term(hash);
  if (auto id = dataset_.find(t)) return *id;
  return add_local(std::move(t), hash);
}

// The caller must already have looked in both tables; a term added twice would have two ids, and
// comparing ids would no longer compare terms.
TermId Executor::add_local(rdf::Term t, std::size_t hash) {
  // Data ids count up from zero; the two ranges meeting is out of reach in memory.
  VZ_CHECK(local_floor_ > 1, "run-local term ids left");
  const auto index = static_cast<std::uint32_t>(local_terms_.size());
  local_terms_.push_back(std::move(t));
  local_hashes_.push_back(hash);
  --local_floor_;
  if (local_table_.needs_room()) {
    local_table_.reset(local_terms_.size() * 2);
    // Resetting drops the old entries, so they are put back from the stored hashes. The loop stops
    // before the new index, which is inserted once below: for the fifth term it restores 0 to 3,
    // then 4 follows.
    for (std::uint32_t i = 0; i < index; ++i) local_table_.insert_new(local_hashes_[i], i);
  }
  local_table_.insert_new(hash, index);
  return local_floor_;
}

std::size_t Executor::estimate(std::optional<TermId> s, std::optional<TermId> p,
                               std::optional<TermId> o, const ActiveGraph& graph) {
  if ((s && is_local(*s)) || (p && is_local(*p)) || (o && is_local(*o))) return 0;
  if (!graph.is_default && is_local(graph.name)) return 0;
  if (!graph.is_default) return dataset_.estimate(s, p, o, GraphSelector<TermId>::named(graph.name));
  if (!default_graphs_) return dataset_.estimate(s, p, o, GraphSelector<TermId>::default_graph());
  // The FROM graphs' estimates are added without removing overlap, so a triple held by two of them
  // can count twice.
  std::size_t n = 0;
  for (TermId g : *default_graphs_)
    if (!is_local(g)) n += dataset_.estimate(s, p, o, GraphSelector<TermId>::named(g));
  return n;
}

// Cached by the path's address, including the answer that there is no rewriting, so the path must
// stay in place for the run. The returned pointer survives later insertions, as the map's nodes do
// not move.
const Bgp* Executor::path_triples(const PathPattern& path) {
  auto [it, inserted] = path_triples_.try_emplace(&path);
  if (inserted) {
    it->second = path_as_triples(path);
    // A pattern made after the slots were collected walks the path instead.
    auto known = [&](const TermPattern& t) {
      return !t.is_variable() || slots_.find(t.variable().name) >= 0;
    };
    bool all_known = true;
    if (it->second)
      for (const auto& t : it->second->triples) all_known = all_known && known(t.subject) && known(t.object);
    // slot_of() gives -1 for a variable without a slot, and resolve() would then treat it as a
    // constant, so one unknown name discards the whole rewriting.
    if (!all_known) it->second.reset();
  }
  return it->second ? &*it->second : nullptr;
}

int Executor::slot_of(const TermPattern& position) const {
  if (position.is_variable()) return slots_.find(position.variable().name);
  // A pattern's blank node acts as a variable. Its key has a "_:" prefix, so blank node b1 and
  // variable b1 keep separate slots.
  if (position.is_blank()) return slots_.find(SlotTable::blank_key(position.term()));
  return -1;
}

// May return kUnbound for a slot not yet filled. A constant the data lacks comes back as a local
// id, which matches no quad.
TermId Executor::resolve(const TermPattern& position, const Row& row) {
  int slot = slot_of(position);
  if (slot >= 0) return row[slot];
  return intern(position.term());
}

base::Result<CursorPtr> Executor::open_node(const GraphPattern& pattern, const Row& seed,
                                            const ActiveGraph& graph) {
  switch (pattern.kind()) {
    case PatternKind::Bgp: return open_bgp(*this, pattern.get<Bgp>(), seed, graph);
    case PatternKind::Path: return open_path(*this, pattern.get<PathPattern>(), seed, graph);
    case PatternKind::Join: return open_join(*this, pattern.get<Join>(), seed, graph);
    case PatternKind::Lateral: return open_lateral(*this, pattern.get<Lateral>(), seed, graph);
    case PatternKind::LeftJoin: return open_left_join(*this, pattern.get<LeftJoin>(), seed, graph);
    case PatternKind::Filter: return open_filter(*this, pattern.get<Filter>(), seed, graph);
    case PatternKind::Union: return open_union(*this, pattern.get<Union>(), seed, graph);
    case PatternKind::Graph: return open_graph(*this, pattern.get<sparql::Graph>(), seed);
    case PatternKind::Extend: return open_extend(*this, pattern, seed, graph);
    case PatternKind::Minus: return open_minus(*this, pattern.get<Minus>(), seed, graph);
    case PatternKind::Values: return open_values(*this, pattern.get<Values>(), seed);
    case PatternKind::OrderBy:
      // The lambda owns copies of the seed and graph, so it does not depend on the caller's
      // references. The node is held by reference, so the pattern must outlive the cursor.
      return deferred(*this, [this, &node = pattern.get<OrderBy>(), seed, graph] {
        return eval_order_by(node, seed, graph);
      });
    case PatternKind::Project: return open_project(*this, pattern.get<Project>(), seed, graph);
    case PatternKind::Reduced:
      // REDUCED may keep any number of duplicates; keeping them all is cheapest.
      return open(*pattern.get<Reduced>().inner, seed, graph);
    case PatternKind::Distinct: return open_distinct(*this, pattern.get<Distinct>(), seed, graph);
    case PatternKind::Slice: return open_slice(*this, pattern.get<Slice>(), seed, graph);
    case PatternKind::Group:
      return deferred(*this, [this, &node = pattern.get<Group>(), seed, graph] {
        return eval_group(node, seed, graph);
      });
    case PatternKind::Service:
      return base::fail("SERVICE is not supported: queries never reach remote endpoints");
  }
  return base::fail("unknown algebra node");
}

}  // namespace vezuzo::sparql::eval
