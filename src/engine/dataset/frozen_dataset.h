#pragma once
// The interned, indexed dataset one evaluation runs on. Its default graph is
// the data graph: a session layer of the data triples plus, when the dataset
// sits over a compiled preparation's shared SourcePart (the frozen shapes
// graph), the source-layer triples its visibility filter admits. The shapes
// graph is also the named graph "urn:x-shacl:shapes-graph". Two views of the
// default graph: the data view, and the quad view, which with
// union_with_source also shows every shapes triple. After freezing a dataset
// changes only by interning, on-demand indexes, inferred triples (each
// commit a new revision) and its closure cache. One thread at a time.
// Errors: the dictionary's capacity error ends a freeze or an insertion;
// "dataset revision overflowed u64".

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/flat_hash_table.h"
#include "base/result.h"
#include "engine/dataset/access.h"
#include "engine/dataset/dataset_cursor.h"
#include "engine/dataset/graph_layer.h"
#include "engine/dataset/term_dictionary.h"
#include "rdf/graph.h"

namespace vezuzo::dataset {

inline constexpr std::string_view kShapesGraphName = "urn:x-shacl:shapes-graph";
inline constexpr std::uint64_t kClosureCacheLimit = 1000000;

using IdTripleSet = base::FlatHashSet<IdTriple, IdTripleHash>;
using TermIdSet = base::FlatHashSet<TermId>;

// What the compiled shapes read of the shapes graph: predicates read with
// the object bound, and whether any-predicate reads bind subject or object.
struct SourceDemand {
  std::vector<std::string> demand_iris;
  bool subject_demand = false;
  bool object_demand = false;
};

// Demand from the access analysis' units (each with `data` and
// `shapes_graph` sets carrying `predicates`, `forward`, `inverse`,
// `any_predicate`).
template <class Units>
SourceDemand collect_compiled_demand(const Units& units) {
  SourceDemand demand;
  base::FlatHashSet<std::string> seen;
  for (const auto& unit : units) {
    if (unit.data.inverse || unit.shapes_graph.inverse) {
      for (const auto* set : {&unit.data, &unit.shapes_graph})
        for (const auto& iri : set->predicates)
          if (seen.insert(std::string(iri)).second) demand.demand_iris.emplace_back(iri);
    }
    for (const auto* set : {&unit.data, &unit.shapes_graph}) {
      demand.subject_demand |= set->any_predicate && set->forward;
      demand.object_demand |= set->any_predicate && set->inverse;
    }
  }
  return demand;
}

// The frozen shapes graph of a compiled preparation; shared read-only.
struct SourcePart {
  std::shared_ptr<const BaseDictionary> base;
  std::vector<std::string> demand_iris;
  std::shared_ptr<const GraphLayer> layer;
  bool subject_demand = false;
  bool object_demand = false;
};

base::Result<std::shared_ptr<const SourcePart>> build_source_layer(const rdf::Graph& shapes,
                                                                   const SourceDemand& demand);

// A computed-once slot for a preparation's SourcePart: concurrent first
// users wait for the one build; a failed build is tried again next time.
class SourcePartSlot {
 public:
  template <class Build>
  base::Result<std::shared_ptr<const SourcePart>> get(Build&& build) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!part_) {
      VZ_ASSIGN_OR_RETURN(part_, build());
    }
    return part_;
  }

 private:
  std::mutex mutex_;
  std::shared_ptr<const SourcePart> part_;
};

enum class FilterKind : std::uint8_t { All, Only, Except };

struct VisibilityFilter {
  FilterKind kind = FilterKind::All;
  IdTripleSet triples;  // Only: the admitted triples; Except: the hidden ones
};

struct SourceView {
  VisibilityFilter filter;
  std::shared_ptr<const GraphLayer> layer;
  bool union_with_source = false;
};

bool source_triple_visible(const SourceView& view, const IdTriple& triple, GraphView kind);
// Whether `kind` sees none of the source's triples: scans need not walk it.
bool source_hidden(const SourceView& view, GraphView kind);

// A set of TermIds as one bit per identifier: identifiers are dense, so
// this is smaller and faster than a hash set for the statistics' node sets.
class TermIdBitSet {
 public:
  // False when the identifier was already in the set.
  bool insert(TermId id) {
    const std::size_t word = id >> 6;
    if (word >= words_.size()) words_.resize(std::max(word + 1, words_.size() * 2));
    const std::uint64_t bit = std::uint64_t{1} << (id & 63);
    if (words_[word] & bit) return false;
    words_[word] |= bit;
    ++size_;
    return true;
  }
  bool contains(TermId id) const {
    const std::size_t word = id >> 6;
    return word < words_.size() && (words_[word] >> (id & 63) & 1) != 0;
  }
  std::size_t size() const { return size_; }

 private:
  std::vector<std::uint64_t> words_;
  std::size_t size_ = 0;
};

struct GraphStatistics {
  base::FlatHashMap<TermId, std::uint64_t> predicate_triples;
  TermIdBitSet subjects;
  TermIdBitSet objects;
  std::uint64_t triple_count = 0;
  std::uint64_t subject_count = 0;
  std::uint64_t object_count = 0;
};

GraphStatistics layer_statistics(const GraphLayer& layer);

// Counts for the native query planner, keyed by predicate term.
struct PlanCounts {
  base::FlatHashMap<rdf::Term, std::uint64_t, rdf::TermHash> predicate_triples;
  std::uint64_t triple_count = 0;
  std::uint64_t subject_count = 0;
  std::uint64_t object_count = 0;
  std::uint64_t predicate_count = 0;
};

struct ClosureKey {
  TermId start = 0;
  std::string path;  // the compiled path's canonical encoding
  std::uint8_t kind = 0;  // 0 zero-or-more, 1 one-or-more, 2 zero-or-one
  std::optional<TermId> graph;

  friend bool operator==(const ClosureKey&, const ClosureKey&) = default;
  template <class H>
  friend H AbslHashValue(H h, const ClosureKey& k) {
    return H::combine(std::move(h), k.start, k.path, k.kind, k.graph);
  }
};

using ClosureSet = std::shared_ptr<const TermIdSet>;

// A graph read into identifiers of its own dictionary (no base): terms
// numbered in the order the read met them (subject, predicate, object of
// each triple), triples in document order, a repeated triple kept each
// time. The graph it stands for is the one inserting those triples in that
// order would build.
struct InternedGraph {
  TermDictionary dictionary;
  std::vector<IdTriple> triples;
};

class FrozenDataset final : public GraphAccess {
 public:
  // The data graph over a preparation's source part. relabel: the shapes
  // graph was given separately (colliding data blank nodes get fresh ones);
  // union_with_source: the quad view shows the shapes graph too.
  static base::Result<std::unique_ptr<FrozenDataset>> freeze_with_shapes_graph(
      const rdf::Graph& data, std::shared_ptr<const SourcePart> source, bool relabel,
      bool union_with_source);
  // The same from an interned graph: each term interned as the graph road
  // would (in identifier order, so the identifiers come out the same); with
  // document_order, the graph's triples in this dataset's identifiers.
  static base::Result<std::unique_ptr<FrozenDataset>> freeze_with_shapes_graph(
      InternedGraph data, std::shared_ptr<const SourcePart> source, bool relabel, bool union_with_source,
      std::vector<IdTriple>* document_order = nullptr);
  static base::Result<std::unique_ptr<FrozenDataset>> freeze_data_graph(const rdf::Graph& data);
  static base::Result<std::unique_ptr<FrozenDataset>> freeze_with_named_shapes_graph(
      const rdf::Graph& data, const rdf::Graph& shapes);
  // A data graph already interned (DataGraphSink reads one without an RDF graph).
  static std::unique_ptr<FrozenDataset> freeze_interned(TermDictionary dictionary,
                                                        std::vector<IdTriple> triples);
  // The data graph plus any named graphs (each graph name an IRI or blank node).
  static base::Result<std::unique_ptr<FrozenDataset>> freeze_quads(
      const rdf::Graph& default_graph,
      const std::vector<std::pair<rdf::Term, const rdf::Graph*>>& named);

  // Scans over identifiers.
  QuadCursor scan_default_graph(const IdPattern& pattern) const;
  TripleCursor scan_triples(const IdPattern& pattern) const;
  QuadCursor scan_named_graph(TermId graph, const IdPattern& pattern) const;
  QuadCursor scan_all_named_graphs(const IdPattern& pattern) const;
  // With a graph: that named graph; with all three positions bound: the
  // membership test; else the quad view of the default graph.
  TripleCursor scan_pattern(const IdPattern& pattern, std::optional<TermId> graph) const;
  // Membership in the quad view.
  bool contains_triple(TermId s, TermId p, TermId o) const;
  // Membership in the data view.
  bool data_view_contains(TermId s, TermId p, TermId o) const;

  // Whether a source-layer triple belongs to the default graph of the quad view.
  bool frozen_key_lookup(const IdTriple& source_triple) const;
  // Subject, predicate and object interned in this order.
  base::Result<IdTriple> intern_triple(const rdf::Triple& triple);

  // Adds the triples the data view lacks; a revision per commit that added any.
  base::Status insert_inferred_triples(const std::vector<rdf::Triple>& triples);
  std::uint64_t revision() const { return revision_; }
  void set_revision_for_testing(std::uint64_t revision) { revision_ = revision; }

  // What a session may change when it derives a new evaluation from this one.
  void set_union_with_source(bool on) {
    if (source_view_) source_view_->union_with_source = on;
  }
  bool union_with_source() const { return source_view_ && source_view_->union_with_source; }
  void replace_statistics(GraphStatistics statistics) { statistics_ = std::move(statistics); }
  void clear_closure_cache() {
    closure_cache_.clear();
    closure_cache_size_ = 0;
  }
  // Fails with "dataset revision overflowed u64" at the largest value.
  base::Status raise_revision();

  // GraphAccess over the quad view. Lookups of unknown terms find nothing and
  // add nothing to the dictionary.
  TermSet objects(const rdf::Term& subject, const rdf::Term& predicate) const override;
  TermSet subjects(const rdf::Term& predicate, const rdf::Term& object) const override;
  std::vector<rdf::Term> edges(const rdf::Term& subject) const override;
  bool contains(const rdf::Term& subject, const rdf::Term& predicate,
                const rdf::Term& object) const override;

  // The term of an identifier this dataset issued; an unknown one is a bug.
  const rdf::Term& term_of(TermId id) const;
  TermDictionary& dictionary() { return dictionary_; }
  const TermDictionary& dictionary() const { return dictionary_; }
  const std::optional<SourceView>& source_view() const { return source_view_; }
  const GraphLayer& session_layer() const { return *session_; }
  const std::vector<std::pair<TermId, std::shared_ptr<const GraphLayer>>>& named_graphs() const {
    return named_graphs_;
  }
  const GraphLayer* named_graph(TermId graph) const;
  const GraphStatistics& statistics() const { return statistics_; }
  PlanCounts plan_statistics() const;

  ClosureSet cached_closure(const ClosureKey& key) const;
  void store_closure(const ClosureKey& key, ClosureSet set);
  std::uint64_t closure_cache_size() const { return closure_cache_size_; }

 private:
  FrozenDataset() = default;
  void count_triple(const IdTriple& t);
  // The layers and statistics over the source part, for triples interned in
  // this dataset's dictionary.
  static base::Result<std::unique_ptr<FrozenDataset>> freeze_over_source(
      std::unique_ptr<FrozenDataset> ds, std::vector<IdTriple> interned, std::shared_ptr<const SourcePart> source,
      bool union_with_source, std::chrono::steady_clock::time_point start);

  std::optional<SourceView> source_view_;
  std::shared_ptr<GraphLayer> session_;
  std::vector<std::pair<TermId, std::shared_ptr<const GraphLayer>>> named_graphs_;
  GraphStatistics statistics_;
  TermDictionary dictionary_;
  base::FlatHashMap<ClosureKey, ClosureSet> closure_cache_;
  std::uint64_t closure_cache_size_ = 0;
  std::uint64_t revision_ = 0;
};

// The dataset's GraphAccess operations, callable without the interface.
inline TermSet graph_access_objects(const FrozenDataset& ds, const rdf::Term& s, const rdf::Term& p) {
  return ds.objects(s, p);
}
inline TermSet graph_access_subjects(const FrozenDataset& ds, const rdf::Term& p, const rdf::Term& o) {
  return ds.subjects(p, o);
}
inline bool graph_access_contains(const FrozenDataset& ds, const rdf::Term& s, const rdf::Term& p,
                                  const rdf::Term& o) {
  return ds.contains(s, p, o);
}

}  // namespace vezuzo::dataset
