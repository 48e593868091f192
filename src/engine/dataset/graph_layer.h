#pragma once
// The triples of one frozen graph as TermIds, grouped by predicate: one
// sorted list of (subject, object) pairs per predicate. Reverse (object,
// subject) indexes per predicate and whole-layer subject and object indexes
// are built only when scans ask for them often enough (or the compiled shapes
// demand them), and only while the layer's byte budget lasts; each decision
// is an IndexRecord in the thread's profile, each scan a probe. The budget
// grows with the layer (a multiple of its pair table, with a fixed floor), so
// a large layer still gets its indexes instead of being scanned whole.
// Threads: a shared layer may be scanned from many threads; each index is
// built at most once (others wait), budget claims are compare-and-swap, probe
// counters atomic. add_triples runs only on a layer one thread owns.

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "base/flat_hash_table.h"
#include "engine/dataset/layer_cursor.h"
#include "engine/dataset/profile.h"
#include "engine/dataset/term_id.h"

namespace vezuzo::dataset {

enum class LayerLabel : std::uint8_t { Source = 0, Session = 1 };
std::string_view layer_label_text(LayerLabel label);

enum class IndexPolicy : std::uint8_t { None = 0, Full = 1, Adaptive = 2 };
enum class IndexState : std::uint8_t { NotComputed, Refused, Built };

inline constexpr std::uint64_t kSourceLayerBudget = 67108864;
inline constexpr std::uint64_t kSessionLayerBudget = 33554432;
// Budget bytes per byte of pair table: every index at once (subject and
// object 12 bytes a triple, the reverse ones 8) takes four times the table.
inline constexpr std::uint64_t kBudgetPerPairByte = 4;

inline std::uint64_t pack_pair(TermId high, TermId low) {
  return (std::uint64_t{high} << 32) | low;
}
inline TermId pair_high(std::uint64_t pair) { return static_cast<TermId>(pair >> 32); }
inline TermId pair_low(std::uint64_t pair) { return static_cast<TermId>(pair); }

struct LayerOptions {
  // The floor of the budget; the budget is the larger of it and
  // budget_per_pair_byte times the pair table's bytes (0: the floor alone).
  std::uint64_t budget_limit = kSessionLayerBudget;
  std::uint64_t budget_per_pair_byte = kBudgetPerPairByte;
  base::FlatHashSet<TermId> demand_predicates;
  bool subject_demand = false;
  bool object_demand = false;
  LayerLabel label = LayerLabel::Session;
  base::FlatHashMap<TermId, std::string> predicate_labels;
  IndexPolicy policy = IndexPolicy::Adaptive;
};

// An index computed at most once: concurrent first users wait for one build.
template <class Entry>
struct LazyIndex {
  std::atomic<IndexState> state{IndexState::NotComputed};
  std::mutex mutex;
  std::vector<Entry> entries;

  // build(entries) fills the list and returns true, or returns false to refuse.
  template <class Build>
  const std::vector<Entry>* get(Build&& build) {
    IndexState s = state.load(std::memory_order_acquire);
    if (s == IndexState::NotComputed) {
      std::lock_guard<std::mutex> lock(mutex);
      s = state.load(std::memory_order_relaxed);
      if (s == IndexState::NotComputed) {
        s = build(entries) ? IndexState::Built : IndexState::Refused;
        state.store(s, std::memory_order_release);
      }
    }
    return s == IndexState::Built ? &entries : nullptr;
  }
};

// Every 16th entry of a sorted list: a binary search over it stays in cache
// and leaves one short block of the list to search.
struct SortedDirectory {
  static constexpr std::size_t kStride = 16;
  std::vector<std::uint64_t> keys;

  void rebuild(const std::vector<std::uint64_t>& list);
  // The first entry of list not below key.
  const std::uint64_t* lower_bound(const std::vector<std::uint64_t>& list, std::uint64_t key) const;

 private:
  std::size_t first_not_below(std::uint64_t key) const;
};

struct PredicateTable {
  TermId predicate = 0;
  std::vector<std::uint64_t> pairs;  // pack_pair(subject, object), ascending
  SortedDirectory pair_directory;
  mutable LazyIndex<std::uint64_t> reverse;  // pack_pair(object, subject), ascending
  mutable SortedDirectory reverse_directory;  // filled with the reverse index
  mutable std::atomic<std::uint32_t> reverse_probes{0};

  bool holds(TermId subject, TermId object) const;
};

class GraphLayer {
 public:
  // Consumes the triples; duplicates are stored once.
  static std::shared_ptr<GraphLayer> build(std::vector<IdTriple> triples, LayerOptions options);

  LayerCursor scan(std::optional<TermId> subject, std::optional<TermId> predicate,
                   std::optional<TermId> object) const;
  // Membership by binary search; records no probe.
  bool contains(TermId subject, TermId predicate, TermId object) const;
  // Adds triples the layer lacks (sorted and deduplicated here), keeping
  // built indexes while the budget covers their growth.
  void add_triples(std::vector<IdTriple> triples);

  std::uint64_t triple_count() const { return triple_count_; }
  const PredicateTable* table(TermId predicate) const;
  // Tables in ascending predicate order.
  const std::vector<std::unique_ptr<PredicateTable>>& tables() const { return tables_; }
  LayerLabel label() const { return label_; }
  // The budget now: it grows with the layer's triples.
  std::uint64_t budget_limit() const;
  std::uint64_t budget_used() const { return budget_used_.load(); }
  // Bytes the pair lists occupy (8 per pair of capacity).
  std::uint64_t pair_bytes() const;
  std::uint64_t index_bytes() const;
  IndexState reverse_index_state(TermId predicate) const;
  IndexState subject_index_state() const { return subject_index_.state.load(); }
  IndexState object_index_state() const { return object_index_.state.load(); }
  bool has_predicate_label(TermId predicate) const { return predicate_labels_.contains(predicate); }
  void add_predicate_label(TermId predicate, std::string iri) {
    predicate_labels_.emplace(predicate, std::move(iri));
  }

 private:
  GraphLayer() = default;
  bool claim_budget(std::uint64_t bytes) const;
  void give_back_budget(std::uint64_t bytes) const;
  const std::vector<std::uint64_t>* reverse_index(const PredicateTable& table) const;
  const std::vector<IdTriple>* subject_index() const;
  const std::vector<IdTriple>* object_index() const;
  bool build_whole_index(std::vector<IdTriple>& entries, bool by_subject) const;
  PredicateTable& table_for(TermId predicate);
  void record_layer_bytes(std::uint64_t previous) const;

  mutable LazyIndex<IdTriple> subject_index_;  // (s, p, o)
  mutable LazyIndex<IdTriple> object_index_;   // stored as (o, p, s)
  base::FlatHashSet<TermId> demand_predicates_;
  base::FlatHashMap<TermId, std::string> predicate_labels_;
  std::vector<std::unique_ptr<PredicateTable>> tables_;
  base::FlatHashMap<TermId, PredicateTable*> by_predicate_;
  std::uint64_t triple_count_ = 0;
  std::uint64_t budget_floor_ = 0;
  std::uint64_t budget_per_pair_byte_ = 0;
  mutable std::atomic<std::uint64_t> budget_used_{0};
  mutable std::atomic<std::uint32_t> subject_probes_{0};
  mutable std::atomic<std::uint32_t> object_probes_{0};
  IndexPolicy policy_ = IndexPolicy::Adaptive;
  bool subject_demand_ = false;
  bool object_demand_ = false;
  LayerLabel label_ = LayerLabel::Session;
};

// Merge a batch into a sorted list without duplicates (the batch need not be sorted).
void merge_sorted_pairs(std::vector<std::uint64_t>& list, std::vector<std::uint64_t> batch);
void merge_sorted_triples(std::vector<IdTriple>& list, std::vector<IdTriple> batch);

}  // namespace vezuzo::dataset
