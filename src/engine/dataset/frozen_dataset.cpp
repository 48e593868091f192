/*
 * Builds datasets from a session layer of data triples and, optionally, a shared source layer made
 * from the shapes graph, then serves lookups and accepts inferred triples. Both layers use one id
 * space, because the dataset's dictionary is laid over the source's base. Triples found in both
 * are normally stored once, in the source, and a filter records which source triples count as
 * data. The Data view follows that filter, while the Quad view shows the whole source when
 * union_with_source is set. Statistics, closure cache and revision must be kept in step with every
 * insertion.
 */
#include "engine/dataset/frozen_dataset.h"

#include <algorithm>
#include <chrono>

namespace vezuzo::dataset {

// Tests visibility, not membership: All and Except also answer true for a triple the source layer
// does not hold. Callers that need membership must check the layer first.
bool source_triple_visible(const SourceView& view, const IdTriple& triple, GraphView kind) {
  if (kind == GraphView::Quad && view.union_with_source) return true;
  switch (view.filter.kind) {
    case FilterKind::All: return true;
    // The same set has opposite meanings: under Only it lists the shown triples, under Except the
    // hidden ones.
    case FilterKind::Only: return view.filter.triples.contains(triple);
    case FilterKind::Except: return !view.filter.triples.contains(triple);
  }
  return true;
}

bool source_hidden(const SourceView& view, GraphView kind) {
  if (kind == GraphView::Quad && view.union_with_source) return false;
  return view.filter.kind == FilterKind::Only && view.filter.triples.empty();
}

namespace {

base::FlatHashMap<TermId, std::string> iri_labels(const std::vector<IdTriple>& triples,
                                                    const TermDictionary& dictionary) {
  base::FlatHashMap<TermId, std::string> labels;
  for (const IdTriple& t : triples) {
    if (labels.contains(t.predicate)) continue;
    const rdf::Term* term = dictionary.term_at(t.predicate);
    if (term && term->is_iri()) labels.emplace(t.predicate, std::string(term->value()));
  }
  return labels;
}

// Adds to the triple counts without looking for duplicates, so each triple must be passed once.
// Only the subject and object sets absorb repeats.
void add_to_statistics(GraphStatistics& s, const IdTriple& t) {
  s.predicate_triples[t.predicate] += 1;
  s.triple_count += 1;
  s.subjects.insert(t.subject);
  s.objects.insert(t.object);
}

// The distinct counts are copies of the set sizes, so this has to run again after each batch of
// additions.
void close_statistics(GraphStatistics& s) {
  s.subject_count = s.subjects.size();
  s.object_count = s.objects.size();
}

void for_each_triple(const GraphLayer& layer, auto&& visit) {
  for (const auto& table : layer.tables())
    for (std::uint64_t pair : table->pairs) visit(IdTriple{pair_high(pair), table->predicate, pair_low(pair)});
}

// Counts a table at a time: one map update per predicate, not per triple.
void count_layer(GraphStatistics& s, const GraphLayer& layer) {
  for (const auto& table : layer.tables()) {
    // Without this an empty table would create a zero entry for its predicate, and plan_statistics
    // would count that predicate.
    if (table->pairs.empty()) continue;
    s.predicate_triples[table->predicate] += table->pairs.size();
    s.triple_count += table->pairs.size();
    for (std::uint64_t pair : table->pairs) {
      s.subjects.insert(pair_high(pair));
      s.objects.insert(pair_low(pair));
    }
  }
}

}  // namespace

GraphStatistics layer_statistics(const GraphLayer& layer) {
  GraphStatistics s;
  count_layer(s, layer);
  close_statistics(s);
  return s;
}

base::Result<std::shared_ptr<const SourcePart>> build_source_layer(const rdf::Graph& shapes,
                                                                   const SourceDemand& demand) {
  auto start = std::chrono::steady_clock::now();
  TermDictionary dictionary;
  VZ_ASSIGN_OR_RETURN(std::vector<IdTriple> triples, dictionary.intern_graph_triples(shapes));
  LayerOptions options;
  options.budget_limit = kSourceLayerBudget;
  for (const std::string& iri : demand.demand_iris) {
    // Looks up without interning: a demanded predicate the shapes graph lacks has no triples in
    // this layer and is left out.
    if (auto id = dictionary.find_term_id(rdf::Term::iri(iri))) options.demand_predicates.insert(*id);
  }
  // Has to run before triples is moved into the layer and the dictionary is turned into the base
  // below.
  options.predicate_labels = iri_labels(triples, dictionary);
  options.subject_demand = demand.subject_demand;
  options.object_demand = demand.object_demand;
  options.label = LayerLabel::Source;
  auto part = std::make_shared<SourcePart>();
  part->layer = GraphLayer::build(std::move(triples), std::move(options));
  part->base = std::make_shared<const BaseDictionary>(std::move(dictionary).take_as_base());
  part->demand_iris = demand.demand_iris;
  part->subject_demand = demand.subject_demand;
  part->object_demand = demand.object_demand;
  const std::uint64_t micros = micros_since(start);
  update_profile([&](Profile& p) {
    p.source_freezes += 1;
    p.source_triples += part->layer->triple_count();
    p.source_freeze_micros += micros;
  });
  return std::shared_ptr<const SourcePart>(std::move(part));
}

base::Result<std::unique_ptr<FrozenDataset>> FrozenDataset::freeze_with_shapes_graph(
    const rdf::Graph& data, std::shared_ptr<const SourcePart> source, bool relabel,
    bool union_with_source) {
  auto start = std::chrono::steady_clock::now();
  std::unique_ptr<FrozenDataset> ds(new FrozenDataset());
  // Laying the dictionary over the source's base gives shared terms the same ids, which is what
  // lets freeze_over_source test data triples against the source layer directly.
  ds->dictionary_ = TermDictionary(source->base);
  std::vector<IdTriple> interned;
  if (relabel) {
    VZ_ASSIGN_OR_RETURN(interned, ds->dictionary_.intern_graph_triples_with_identity(data));
  } else {
    VZ_ASSIGN_OR_RETURN(interned, ds->dictionary_.intern_graph_triples(data));
  }
  return freeze_over_source(std::move(ds), std::move(interned), std::move(source), union_with_source, start);
}

base::Result<std::unique_ptr<FrozenDataset>> FrozenDataset::freeze_with_shapes_graph(
    InternedGraph data, std::shared_ptr<const SourcePart> source, bool relabel, bool union_with_source,
    std::vector<IdTriple>* document_order) {
  auto start = std::chrono::steady_clock::now();
  std::unique_ptr<FrozenDataset> ds(new FrozenDataset());
  ds->dictionary_ = TermDictionary(source->base);
  VZ_ASSIGN_OR_RETURN(std::vector<TermId> to,
                      ds->dictionary_.adopt(std::move(data.dictionary).take_as_base(), relabel));
  // The table to maps the parsed graph's ids to this dataset's. With to = [7, 2, 9], the triple
  // {0, 1, 2} becomes {7, 2, 9}.
  for (IdTriple& t : data.triples) t = IdTriple{to[t.subject], to[t.predicate], to[t.object]};
  // Swapping with an empty vector gives the memory back before the layer is built; clear would
  // keep the capacity.
  std::vector<TermId>().swap(to);
  // Copied before the move below, so the caller gets the triples in their incoming order, with the
  // new ids and including those the source also holds.
  if (document_order) *document_order = data.triples;
  return freeze_over_source(std::move(ds), std::move(data.triples), std::move(source), union_with_source, start);
}

base::Result<std::unique_ptr<FrozenDataset>> FrozenDataset::freeze_over_source(
    std::unique_ptr<FrozenDataset> ds, std::vector<IdTriple> interned, std::shared_ptr<const SourcePart> source,
    bool union_with_source, std::chrono::steady_clock::time_point start) {
  const GraphLayer& source_layer = *source->layer;
  update_profile([&](Profile& p) {
    p.layer_bytes[0] = std::max(p.layer_bytes[0], source_layer.pair_bytes());
  });
  // The triples the source layer lacks stay in place: no second copy of a
  // large data graph.
  IdTripleSet shared;
  std::vector<IdTriple> session = std::move(interned);
  std::size_t kept = 0;
  // Compacts in place: kept never passes the read position, so no unread triple is overwritten.
  // With A, B, C and only B in the source, session becomes A, C and shared holds B. Repeats of a
  // shared triple collapse in the set, so its size counts distinct triples.
  for (const IdTriple& t : session) {
    if (source_layer.contains(t.subject, t.predicate, t.object)) shared.insert(t);
    else session[kept++] = t;
  }
  session.resize(kept);
  const std::uint64_t c = source_layer.triple_count();
  // With 80 source triples, up to 10 shared ones are copied, and 11 go through the filter instead.
  // With the union on this is skipped, because the Quad view would then show each copied triple
  // twice.
  if (!union_with_source && shared.size() * 8 <= c) {
    // A few triples of a large source that shows nothing else: the session
    // keeps its own copies, and no scan walks the whole source to find them
    // (a shapes graph holding every graph of a dataset, validated graph by graph).
    session.insert(session.end(), shared.begin(), shared.end());
    // Leaves k at 0 below, so a source that is not empty gets an empty Only filter, which
    // source_hidden recognises and scans skip.
    shared.clear();
  }
  LayerOptions options;
  for (const std::string& iri : source->demand_iris) {
    // Interned, unlike in build_source_layer, so a demanded predicate has an id even if no data
    // triple uses it yet.
    VZ_ASSIGN_OR_RETURN(TermId id, ds->dictionary_.intern_term(rdf::Term::iri(iri)));
    options.demand_predicates.insert(id);
  }
  // Runs after the shared triples were copied back, so their predicates get labels too, and before
  // session is moved away.
  options.predicate_labels = iri_labels(session, ds->dictionary_);
  options.subject_demand = source->subject_demand;
  options.object_demand = source->object_demand;
  ds->session_ = GraphLayer::build(std::move(session), std::move(options));

  SourceView view;
  // The filter stores the smaller side. With c = 10, k = 10 gives All, k = 6 gives Except with the
  // 4 hidden triples, and k = 5 gives Only with the 5 shown ones. An empty source gives All.
  const std::uint64_t k = shared.size();
  if (k == c) {
    view.filter.kind = FilterKind::All;
  } else if (c / 2 < k) {
    view.filter.kind = FilterKind::Except;
    for_each_triple(source_layer, [&](const IdTriple& t) {
      if (!shared.contains(t)) view.filter.triples.insert(t);
    });
  } else {
    view.filter.kind = FilterKind::Only;
    view.filter.triples = std::move(shared);
  }
  view.layer = source->layer;
  view.union_with_source = union_with_source;
  ds->source_view_ = std::move(view);

  // The statistics describe the Quad view: the session plus the visible source triples. Nothing is
  // counted twice, since a shared triple is either left out of the session or copied there with
  // the source hidden.
  GraphStatistics& s = ds->statistics_;
  count_layer(s, *ds->session_);
  if (!source_hidden(*ds->source_view_, GraphView::Quad)) {
    for_each_triple(source_layer, [&](const IdTriple& t) {
      if (source_triple_visible(*ds->source_view_, t, GraphView::Quad)) add_to_statistics(s, t);
    });
  }
  close_statistics(s);
  const std::uint64_t micros = micros_since(start);
  update_profile([&](Profile& p) {
    p.data_freezes += 1;
    p.data_triples += ds->session_->triple_count();
    p.data_freeze_micros += micros;
  });
  VZ_ASSIGN_OR_RETURN(TermId name, ds->dictionary_.intern_term(rdf::Term::iri(kShapesGraphName)));
  // The named shapes graph is the shared source layer itself, not a copy, and it is read without
  // the filter.
  ds->named_graphs_.emplace_back(name, source->layer);
  return ds;
}

base::Result<std::unique_ptr<FrozenDataset>> FrozenDataset::freeze_data_graph(const rdf::Graph& data) {
  TermDictionary dictionary;
  dictionary.reserve(data.term_count());
  VZ_ASSIGN_OR_RETURN(std::vector<IdTriple> triples, dictionary.intern_graph_triples(data));
  return freeze_interned(std::move(dictionary), std::move(triples));
}

// The triples must carry ids of the dictionary passed with them. No source view is set, so the
// Data and Quad views are the same here.
std::unique_ptr<FrozenDataset> FrozenDataset::freeze_interned(TermDictionary dictionary,
                                                              std::vector<IdTriple> triples) {
  std::unique_ptr<FrozenDataset> ds(new FrozenDataset());
  ds->dictionary_ = std::move(dictionary);
  ds->session_ = GraphLayer::build(std::move(triples), LayerOptions{});
  ds->statistics_ = layer_statistics(*ds->session_);
  update_profile([&](Profile& p) {
    p.data_freezes += 1;
    p.data_triples += ds->session_->triple_count();
  });
  return ds;
}

base::Result<std::unique_ptr<FrozenDataset>> FrozenDataset::freeze_quads(
    const rdf::Graph& default_graph, const std::vector<std::pair<rdf::Term, const rdf::Graph*>>& named) {
  // Statistics are taken here from the default graph alone; the named graphs added below do not
  // change them.
  VZ_ASSIGN_OR_RETURN(std::unique_ptr<FrozenDataset> ds, freeze_data_graph(default_graph));
  for (const auto& [name, graph] : named) {
    VZ_ASSIGN_OR_RETURN(TermId g, ds->dictionary_.intern_term(name));
    VZ_ASSIGN_OR_RETURN(std::vector<IdTriple> triples, ds->dictionary_.intern_graph_triples(*graph));
    auto layer = GraphLayer::build(std::move(triples), LayerOptions{});
    auto it = std::find_if(ds->named_graphs_.begin(), ds->named_graphs_.end(),
                           [&](const auto& entry) { return entry.first == g; });
    // A name given twice keeps its place in the list but takes the later graph's layer; the two
    // graphs are not merged.
    if (it == ds->named_graphs_.end()) ds->named_graphs_.emplace_back(g, std::move(layer));
    else it->second = std::move(layer);
  }
  return ds;
}

base::Result<std::unique_ptr<FrozenDataset>> FrozenDataset::freeze_with_named_shapes_graph(
    const rdf::Graph& data, const rdf::Graph& shapes) {
  return freeze_quads(data, {{rdf::Term::iri(kShapesGraphName), &shapes}});
}

const GraphLayer* FrozenDataset::named_graph(TermId graph) const {
  for (const auto& [name, layer] : named_graphs_)
    if (name == graph) return layer.get();
  return nullptr;
}

const rdf::Term& FrozenDataset::term_of(TermId id) const {
  const rdf::Term* term = dictionary_.term_at(id);
  // Ids from scans always pass; an id the dictionary does not know fails the check instead of
  // yielding a null reference.
  VZ_CHECK(term != nullptr, "scanned TermId originates from this dataset");
  return *term;
}

bool FrozenDataset::contains_triple(TermId s, TermId p, TermId o) const {
  if (session_->contains(s, p, o)) return true;
  if (!source_view_) return false;
  // Membership has to be settled before the filter is asked, because All and Except call absent
  // triples visible.
  if (!source_view_->layer->contains(s, p, o)) return false;
  return source_triple_visible(*source_view_, {s, p, o}, GraphView::Quad);
}

// Differs from contains_triple when union_with_source is set: a triple that only the shapes graph
// holds is present there but not here.
bool FrozenDataset::data_view_contains(TermId s, TermId p, TermId o) const {
  if (session_->contains(s, p, o)) return true;
  if (!source_view_ || !source_view_->layer->contains(s, p, o)) return false;
  return source_triple_visible(*source_view_, {s, p, o}, GraphView::Data);
}

bool FrozenDataset::frozen_key_lookup(const IdTriple& t) const {
  if (!source_view_) return false;
  // A shared triple the session copied is in the default graph all the same.
  return source_triple_visible(*source_view_, t, GraphView::Quad) ||
         session_->contains(t.subject, t.predicate, t.object);
}

// If a later term fails to intern, the terms before it stay in the dictionary.
base::Result<IdTriple> FrozenDataset::intern_triple(const rdf::Triple& triple) {
  VZ_ASSIGN_OR_RETURN(TermId s, dictionary_.intern_term(triple.subject));
  VZ_ASSIGN_OR_RETURN(TermId p, dictionary_.intern_term(triple.predicate));
  VZ_ASSIGN_OR_RETURN(TermId o, dictionary_.intern_term(triple.object));
  return IdTriple{s, p, o};
}

base::Status FrozenDataset::raise_revision() {
  // Fails rather than wrapping to 0, since readers such as has_node_id detect change by comparing
  // revisions.
  if (revision_ == UINT64_MAX) return base::fail("dataset revision overflowed u64");
  revision_ += 1;
  return {};
}

void FrozenDataset::count_triple(const IdTriple& t) { add_to_statistics(statistics_, t); }

base::Status FrozenDataset::insert_inferred_triples(const std::vector<rdf::Triple>& triples) {
  auto start = std::chrono::steady_clock::now();
  std::vector<IdTriple> ids;
  ids.reserve(triples.size());
  for (const rdf::Triple& t : triples) {
    VZ_ASSIGN_OR_RETURN(IdTriple id, intern_triple(t));
    ids.push_back(id);
  }
  // Repeats within one batch must go, or a triple would be counted and queued for the session more
  // than once.
  std::sort(ids.begin(), ids.end());
  ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
  // Presence is tested against the data view: a triple only the shapes graph
  // holds must still become part of the data graph (and of its copies).
  std::vector<IdTriple> fresh;
  for (const IdTriple& t : ids)
    if (!data_view_contains(t.subject, t.predicate, t.object)) fresh.push_back(t);
  // Cached closures may miss the new triples. The size is reset along with the map, as
  // store_closure measures its limit against it.
  closure_cache_.clear();
  closure_cache_size_ = 0;
  // Checked before the filter, statistics or session change, so this failure adds no triple.
  if (!fresh.empty() && revision_ == UINT64_MAX) {
    return base::fail("dataset revision overflowed u64");
  }
  std::vector<IdTriple> to_session;
  // A fresh triple that the source holds is one its filter hides, so the filter is Only or Except,
  // not All. Adding it to the shown set or removing it from the hidden set makes it data without
  // using the session.
  for (const IdTriple& t : fresh) {
    const bool in_source =
        source_view_ && source_view_->layer->contains(t.subject, t.predicate, t.object);
    if (in_source) {
      // Admit the hidden source triple instead of storing it twice.
      if (source_view_->filter.kind == FilterKind::Only) source_view_->filter.triples.insert(t);
      else source_view_->filter.triples.erase(t);
      // With the union on, the Quad view already showed this triple and the freeze counted it;
      // otherwise it becomes visible only now.
      if (!source_view_->union_with_source) count_triple(t);
      continue;
    }
    count_triple(t);
    to_session.push_back(t);
    if (!session_->has_predicate_label(t.predicate)) {
      const rdf::Term& p = term_of(t.predicate);
      if (p.is_iri()) session_->add_predicate_label(t.predicate, std::string(p.value()));
    }
  }
  close_statistics(statistics_);
  if (!to_session.empty()) session_->add_triples(std::move(to_session));
  // One step per batch, however many triples it brought; a batch with nothing new leaves the
  // revision and the caches tied to it valid.
  if (!fresh.empty()) revision_ += 1;
  const std::uint64_t micros = micros_since(start);
  update_profile([&](Profile& p) {
    p.inferred_triples += fresh.size();
    p.inference_commits += 1;
    p.inference_micros += micros;
  });
  return {};
}

PlanCounts FrozenDataset::plan_statistics() const {
  PlanCounts out;
  for (const auto& [p, n] : statistics_.predicate_triples) {
    if (const rdf::Term* term = dictionary_.term_at(p)) out.predicate_triples.emplace(*term, n);
  }
  out.triple_count = statistics_.triple_count;
  out.subject_count = statistics_.subject_count;
  out.object_count = statistics_.object_count;
  // Counts the predicates whose id resolved to a term, while triple_count covers the skipped ones
  // as well.
  out.predicate_count = out.predicate_triples.size();
  return out;
}

ClosureSet FrozenDataset::cached_closure(const ClosureKey& key) const {
  auto it = closure_cache_.find(key);
  const bool hit = it != closure_cache_.end();
  update_profile([&](Profile& p) { (hit ? p.closure_hits : p.closure_misses) += 1; });
  return hit ? it->second : nullptr;
}

void FrozenDataset::store_closure(const ClosureKey& key, ClosureSet set) {
  const std::uint64_t size = set ? set->size() : 0;
  const std::uint64_t total = closure_cache_size_ + size;
  // The first test catches u64 wraparound, where the sum comes out smaller than the amount added.
  // Nothing is evicted to make room: a set that would pass the limit is not stored.
  if (total < size || total > kClosureCacheLimit) {
    update_profile([&](Profile& p) { p.closure_pairs_refused += size; });
    return;
  }
  // The first set stored for a key stays. Returning here keeps the size from growing for a set
  // that was not added.
  if (!closure_cache_.try_emplace(key, std::move(set)).second) return;
  closure_cache_size_ = total;
  update_profile([&](Profile& p) { p.closures_stored += 1; });
}

}  // namespace vezuzo::dataset
