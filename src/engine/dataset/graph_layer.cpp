/*
 * Keeps one layer's triples as a sorted, duplicate-free list of packed subject and object pairs
 * per predicate, and answers patterns with cursors over ranges of those lists. build fills the
 * lists; scan picks a route by what is bound, and may first build a reverse, subject or object
 * index when policy, demand or repeated probes call for it. The indexes share one byte budget, and
 * a refused one leaves scan with a wider range and a filter. add_triples merges new triples in and
 * extends built indexes, or drops those that no longer fit.
 */
#include "engine/dataset/graph_layer.h"

#include <algorithm>
#include <array>
#include <bit>
#include <chrono>
#include <type_traits>
#include <utility>

namespace vezuzo::dataset {

std::string_view layer_label_text(LayerLabel label) {
  return label == LayerLabel::Source ? "source" : "session";
}

namespace {

constexpr std::uint64_t kReverseEntryBytes = 8;
constexpr std::uint64_t kTripleEntryBytes = 12;
// Unless the policy is Full, tables under 64 pairs and layers under 256 triples get no index from
// a scan. In larger ones the third probe that an index could serve builds it, or the first when
// demand was declared.
constexpr std::size_t kSmallTable = 64;
constexpr std::uint64_t kSmallLayer = 256;
constexpr std::uint32_t kProbesBeforeIndex = 3;

// The run of packed pairs whose high half equals key.
std::pair<const std::uint64_t*, const std::uint64_t*> high_run(const std::vector<std::uint64_t>& v,
                                                               const SortedDirectory& directory,
                                                               TermId key) {
  const std::uint64_t* first = directory.lower_bound(v, pack_pair(key, 0));
  const std::uint64_t* last = first;
  const std::uint64_t* end = v.data() + v.size();
  // Runs are short; a linear walk beats a second binary search.
  while (last != end && pair_high(*last) == key) ++last;
  return {first, last};
}

// Finds the entries whose leading field equals key. That field is named subject, but in the object
// index it holds the object, so one search serves both whole-layer indexes.
std::pair<const IdTriple*, const IdTriple*> lead_run(const std::vector<IdTriple>& v, TermId key) {
  auto less_lead = [](const IdTriple& t, TermId k) { return t.subject < k; };
  const IdTriple* first = std::lower_bound(v.data(), v.data() + v.size(), key, less_lead);
  const IdTriple* last = first;
  const IdTriple* end = v.data() + v.size();
  while (last != end && last->subject == key) ++last;
  return {first, last};
}

constexpr int kDigitBits = 11;
constexpr std::size_t kRadixFrom = 2048;

// Least-significant-digit radix sort of packed pairs over the bits in use:
// identifiers are dense and small, so both halves together take a few passes
// of 11 bits where a comparison sort takes some twenty per pair.
void radix_sort_pairs(std::vector<std::uint64_t>& v) {
  // The OR of all pairs shows the highest bit in use in each half. If the largest low half is
  // 20000, low_bits is 15 and that half takes two passes, of 11 and 4 bits.
  std::uint64_t used = 0;
  for (std::uint64_t pair : v) used |= pair;
  const int low_bits = std::bit_width(pair_low(used));
  const int high_bits = std::bit_width(pair_high(used));
  std::vector<std::uint64_t> scratch(v.size());
  // One stable counting pass over the digit at shift. Each pass keeps the order left by earlier
  // ones among equal digits, so passes must run from the lowest digit up. It reads v[0], so the
  // list must not be empty; sort_pairs sends only lists of 2048 or more.
  auto pass = [&](int shift, int width) {
    const std::uint64_t mask = (std::uint64_t{1} << width) - 1;
    std::array<std::size_t, std::size_t{1} << kDigitBits> at{};
    for (std::uint64_t pair : v) ++at[(pair >> shift) & mask];
    // One digit for every pair: this pass would not move anything.
    if (at[(v[0] >> shift) & mask] == v.size()) return;
    std::size_t sum = 0;
    // Turns counts into start offsets: counts 3, 0, 2 become 0, 3, 3, so the first pair with digit
    // 2 goes to slot 3.
    for (std::size_t& slot : at) sum += std::exchange(slot, sum);
    for (std::uint64_t pair : v) scratch[at[(pair >> shift) & mask]++] = pair;
    v.swap(scratch);
  };
  for (int bit = 0; bit < low_bits; bit += kDigitBits) pass(bit, std::min(kDigitBits, low_bits - bit));
  for (int bit = 0; bit < high_bits; bit += kDigitBits) pass(32 + bit, std::min(kDigitBits, high_bits - bit));
}

void sort_pairs(std::vector<std::uint64_t>& v) {
  if (v.size() < kRadixFrom) std::sort(v.begin(), v.end());
  else radix_sort_pairs(v);
}

template <class T>
void sort_unique(std::vector<T>& v) {
  if constexpr (std::is_same_v<T, std::uint64_t>) sort_pairs(v);
  else std::sort(v.begin(), v.end());
  v.erase(std::unique(v.begin(), v.end()), v.end());
}

// The list must already be sorted and free of duplicates; the batch may come in any order. An
// element in both is kept once. Unless the batch is empty the list gets new storage, so pointers
// into it go stale.
template <class T>
void merge_sorted(std::vector<T>& list, std::vector<T> batch) {
  sort_unique(batch);
  if (batch.empty()) return;
  std::vector<T> out;
  out.reserve(list.size() + batch.size());
  auto a = list.begin(), b = batch.begin();
  while (a != list.end() && b != batch.end()) {
    if (*a < *b) out.push_back(*a++);
    else if (*b < *a) out.push_back(*b++);
    else out.push_back(*a++), ++b;
  }
  out.insert(out.end(), a, list.end());
  out.insert(out.end(), b, batch.end());
  list = std::move(out);
}

}  // namespace

void merge_sorted_pairs(std::vector<std::uint64_t>& list, std::vector<std::uint64_t> batch) {
  merge_sorted(list, std::move(batch));
}

void merge_sorted_triples(std::vector<IdTriple>& list, std::vector<IdTriple> batch) {
  merge_sorted(list, std::move(batch));
}

// Samples the first element of each block of kStride. It must run again after every change to the
// list, or lower_bound searches the wrong block. A list of at most one block gets no keys, and
// lower_bound then searches it whole.
void SortedDirectory::rebuild(const std::vector<std::uint64_t>& list) {
  keys.clear();
  if (list.size() <= kStride) return;
  keys.reserve(list.size() / kStride + 1);
  for (std::size_t i = 0; i < list.size(); i += kStride) keys.push_back(list[i]);
}

// Identifiers are handed out in document order, so keys spread evenly: a
// guess by interpolation, then a galloping search from it, touches a few
// cache lines where a plain binary search touches a dozen.
std::size_t SortedDirectory::first_not_below(std::uint64_t key) const {
  const std::size_t n = keys.size();
  const std::uint64_t* k = keys.data();
  // Past these two tests k[0] is below key and k[n - 1] is not, so span is above zero and both
  // galloping loops are sure to stop. The directory must not be empty; lower_bound checks that
  // first.
  if (key <= k[0]) return 0;
  if (key > k[n - 1]) return n;
  const double span = static_cast<double>(k[n - 1] - k[0]);
  // With keys 0, 100, 200, 300 and key 150, the guess is 150 / 300 * 3 = 1.5, cut to 1. k[1] is
  // below 150, so the gallop goes up, stops at once with lo = 1 and hi = 2, and the answer is 2.
  std::size_t guess = static_cast<std::size_t>(static_cast<double>(key - k[0]) / span * (n - 1));
  guess = std::min(guess, n - 1);
  std::size_t lo, hi;  // k[lo] < key <= k[hi]
  if (k[guess] >= key) {
    hi = guess;
    std::size_t step = 1;
    while (true) {
      lo = hi >= step ? hi - step : 0;
      if (k[lo] < key) break;
      hi = lo;
      step *= 2;
    }
  } else {
    lo = guess;
    std::size_t step = 1;
    while (true) {
      hi = std::min(lo + step, n - 1);
      if (k[hi] >= key) break;
      lo = hi;
      step *= 2;
    }
  }
  return std::lower_bound(k + lo + 1, k + hi, key) - k;
}

const std::uint64_t* SortedDirectory::lower_bound(const std::vector<std::uint64_t>& list,
                                                  std::uint64_t key) const {
  const std::uint64_t* base = list.data();
  if (keys.empty()) return std::lower_bound(base, base + list.size(), key);
  // keys[j] = list[j * stride]; the answer lies in ((j - 1) * stride, j * stride].
  const std::size_t j = first_not_below(key);
  const std::size_t lo = j == 0 ? 0 : (j - 1) * kStride + 1;
  const std::size_t hi = std::min(j * kStride, list.size());
  // If no element in the range reaches key, the search returns base + hi. That is still right:
  // list[hi] is the sample not below key, or hi is the end of the list.
  return std::lower_bound(base + lo, base + hi, key);
}

bool PredicateTable::holds(TermId subject, TermId object) const {
  const std::uint64_t key = pack_pair(subject, object);
  const std::uint64_t* at = pair_directory.lower_bound(pairs, key);
  return at != pairs.data() + pairs.size() && *at == key;
}

// Finds or creates the table of a predicate. tables_ stays ordered by predicate, while
// by_predicate_ holds raw pointers; these survive an insertion because the vector moves only the
// owning pointers, not the tables.
PredicateTable& GraphLayer::table_for(TermId predicate) {
  if (auto it = by_predicate_.find(predicate); it != by_predicate_.end()) return *it->second;
  auto table = std::make_unique<PredicateTable>();
  table->predicate = predicate;
  PredicateTable* raw = table.get();
  auto at = std::lower_bound(tables_.begin(), tables_.end(), predicate,
                             [](const auto& t, TermId p) { return t->predicate < p; });
  tables_.insert(at, std::move(table));
  by_predicate_.emplace(predicate, raw);
  return *raw;
}

std::shared_ptr<GraphLayer> GraphLayer::build(std::vector<IdTriple> triples, LayerOptions options) {
  std::shared_ptr<GraphLayer> layer(new GraphLayer());
  // Count per predicate first so every pair list is allocated once.
  TermId low = UINT32_MAX, high = 0;
  for (const IdTriple& t : triples) {
    low = std::min(low, t.predicate);
    high = std::max(high, t.predicate);
  }
  // The allowed spread grows with the input: 10000 triples permit a gap of up to 3523 between
  // lowest and highest predicate, as 10000 / 4 + 1024 = 3524. A wider gap takes the hash map road,
  // which yields the same tables.
  if (!triples.empty() && high - low < triples.size() / 4 + 1024) {
    // Predicates are few and numbered close together: tables by offset,
    // with no hash lookup per triple.
    std::vector<std::size_t> counts(std::size_t{high} - low + 1);
    for (const IdTriple& t : triples) ++counts[t.predicate - low];
    std::vector<PredicateTable*> tables(counts.size(), nullptr);
    for (std::size_t i = 0; i < counts.size(); ++i) {
      if (counts[i] == 0) continue;
      tables[i] = &layer->table_for(static_cast<TermId>(low + i));
      tables[i]->pairs.reserve(counts[i]);
    }
    for (const IdTriple& t : triples) tables[t.predicate - low]->pairs.push_back(pack_pair(t.subject, t.object));
  } else {
    base::FlatHashMap<TermId, std::size_t> counts;
    for (const IdTriple& t : triples) ++counts[t.predicate];
    for (const auto& [p, n] : counts) layer->table_for(p).pairs.reserve(n);
    for (const IdTriple& t : triples) {
      layer->by_predicate_[t.predicate]->pairs.push_back(pack_pair(t.subject, t.object));
    }
  }
  std::vector<IdTriple>().swap(triples);
  for (auto& table : layer->tables_) {
    // Repeated triples disappear here, so the directory and the triple count must come after the
    // sort. No index is built yet, even under the Full policy; that waits for scan or add_triples.
    if (table->pairs.size() > 1) sort_unique(table->pairs);
    table->pair_directory.rebuild(table->pairs);
    layer->triple_count_ += table->pairs.size();
  }
  layer->policy_ = options.policy;
  layer->budget_floor_ = options.budget_limit;
  layer->budget_per_pair_byte_ = options.budget_per_pair_byte;
  layer->demand_predicates_ = std::move(options.demand_predicates);
  layer->subject_demand_ = options.subject_demand;
  layer->object_demand_ = options.object_demand;
  layer->label_ = options.label;
  layer->predicate_labels_ = std::move(options.predicate_labels);
  layer->record_layer_bytes(0);
  return layer;
}

std::uint64_t GraphLayer::pair_bytes() const {
  std::uint64_t bytes = 0;
  for (const auto& t : tables_) bytes += 8 * t->pairs.capacity();
  return bytes;
}

std::uint64_t GraphLayer::index_bytes() const {
  std::uint64_t bytes = 0;
  for (const auto& t : tables_) {
    if (t->reverse.state.load() == IndexState::Built) bytes += 8 * t->reverse.entries.capacity();
  }
  if (subject_index_.state.load() == IndexState::Built)
    bytes += 12 * subject_index_.entries.capacity();
  if (object_index_.state.load() == IndexState::Built)
    bytes += 12 * object_index_.entries.capacity();
  return bytes;
}

void GraphLayer::record_layer_bytes(std::uint64_t previous) const {
  const std::uint64_t bytes = pair_bytes();
  update_profile([&](Profile& p) {
    std::uint64_t& slot = p.layer_bytes[static_cast<int>(label_)];
    // Replaces this layer's earlier share of its label's total: 1000 with 400 before and 600 now
    // becomes 1200. The min keeps the unsigned subtraction from wrapping.
    slot = slot - std::min(slot, previous) + bytes;
  });
}

const PredicateTable* GraphLayer::table(TermId predicate) const {
  auto it = by_predicate_.find(predicate);
  return it == by_predicate_.end() ? nullptr : it->second;
}

IndexState GraphLayer::reverse_index_state(TermId predicate) const {
  const PredicateTable* t = table(predicate);
  return t ? t->reverse.state.load() : IndexState::NotComputed;
}

bool GraphLayer::contains(TermId subject, TermId predicate, TermId object) const {
  const PredicateTable* t = table(predicate);
  return t && t->holds(subject, object);
}

// The larger of a fixed floor and a multiple of the pair data: floor 10000, factor 2 and 1000
// triples give max(10000, 2 * 8000) = 16000. Factor 0 leaves just the floor, and a product past 64
// bits becomes UINT64_MAX. The limit can rise as add_triples raises the triple count.
std::uint64_t GraphLayer::budget_limit() const {
  const std::uint64_t pair_bytes = 8 * triple_count_;
  if (budget_per_pair_byte_ == 0 || pair_bytes > UINT64_MAX / budget_per_pair_byte_) {
    return budget_per_pair_byte_ == 0 ? budget_floor_ : UINT64_MAX;
  }
  return std::max(budget_floor_, budget_per_pair_byte_ * pair_bytes);
}

bool GraphLayer::claim_budget(std::uint64_t bytes) const {
  const std::uint64_t limit = budget_limit();
  std::uint64_t used = budget_used_.load();
  while (true) {
    // The first test catches a sum that wraps, which a saturated request of UINT64_MAX can cause.
    // A failed exchange reloads used, so the limit is checked afresh on each try.
    if (used + bytes < used || used + bytes > limit) return false;
    if (budget_used_.compare_exchange_weak(used, used + bytes)) return true;
  }
}

void GraphLayer::give_back_budget(std::uint64_t bytes) const {
  budget_used_.fetch_sub(std::min(bytes, budget_used_.load()));
}

// Gets one predicate's pairs ordered by object, building them if needed. The budget is claimed
// before memory is reserved; a refused claim is still recorded as an event, and scan must cope
// with a null result.
const std::vector<std::uint64_t>* GraphLayer::reverse_index(const PredicateTable& table) const {
  auto& slot = table.reverse;
  return slot.get([&](std::vector<std::uint64_t>& entries) {
    IndexRecord record;
    auto it = predicate_labels_.find(table.predicate);
    if (it != predicate_labels_.end()) record.predicate = it->second;
    record.layer = std::string(layer_label_text(label_));
    record.direction = "reverse";
    record.reason = policy_ == IndexPolicy::Full ? IndexReason::FullIndexPolicy
                    : demand_predicates_.contains(table.predicate) ? IndexReason::CompiledDemand
                                                                   : IndexReason::ObservedProbes;
    record.rows = table.pairs.size();
    record.budget_limit = budget_limit();
    const std::uint64_t pairs = table.pairs.size();
    record.bytes = pairs > UINT64_MAX / kReverseEntryBytes ? UINT64_MAX : pairs * kReverseEntryBytes;
    if (!claim_budget(record.bytes)) {
      record_index_event(std::move(record));
      return false;
    }
    auto start = std::chrono::steady_clock::now();
    entries.reserve(table.pairs.size());
    // Subject 7 with object 9 becomes the pair (9, 7), so after sorting high_run can find an
    // object's subjects. Distinct pairs stay distinct when swapped, so no duplicates need
    // removing.
    for (std::uint64_t pair : table.pairs) entries.push_back(pack_pair(pair_low(pair), pair_high(pair)));
    sort_pairs(entries);
    table.reverse_directory.rebuild(entries);
    record.rows = entries.size();
    record.allocated_bytes = kReverseEntryBytes * entries.capacity();
    record.build_micros = micros_since(start);
    record.built = true;
    record_index_event(std::move(record));
    return true;
  });
}

// Fills the subject or object index over the whole layer. The looked-up term goes in the entry's
// subject field, so the object index stores object, predicate, subject; lead_run relies on the
// sort comparing that field first. A refused claim leaves entries untouched and returns false.
bool GraphLayer::build_whole_index(std::vector<IdTriple>& entries, bool by_subject) const {
  IndexRecord record;
  record.layer = std::string(layer_label_text(label_));
  record.direction = by_subject ? "subject" : "object";
  const bool demand = by_subject ? subject_demand_ : object_demand_;
  record.reason = policy_ == IndexPolicy::Full ? IndexReason::FullIndexPolicy
                  : demand                     ? IndexReason::CompiledDemand
                                               : IndexReason::ObservedProbes;
  record.rows = triple_count_;
  record.budget_limit = budget_limit();
  record.bytes =
      triple_count_ > UINT64_MAX / kTripleEntryBytes ? UINT64_MAX : triple_count_ * kTripleEntryBytes;
  if (!claim_budget(record.bytes)) {
    record_index_event(std::move(record));
    return false;
  }
  auto start = std::chrono::steady_clock::now();
  entries.reserve(triple_count_);
  for (const auto& t : tables_) {
    for (std::uint64_t pair : t->pairs) {
      if (by_subject) entries.push_back({pair_high(pair), t->predicate, pair_low(pair)});
      else entries.push_back({pair_low(pair), t->predicate, pair_high(pair)});
    }
  }
  std::sort(entries.begin(), entries.end());
  record.rows = entries.size();
  record.allocated_bytes = kTripleEntryBytes * entries.capacity();
  record.build_micros = micros_since(start);
  record.built = true;
  record_index_event(std::move(record));
  return true;
}

const std::vector<IdTriple>* GraphLayer::subject_index() const {
  return subject_index_.get([&](std::vector<IdTriple>& e) { return build_whole_index(e, true); });
}

const std::vector<IdTriple>* GraphLayer::object_index() const {
  return object_index_.get([&](std::vector<IdTriple>& e) { return build_whole_index(e, false); });
}

// Chooses the route by what is bound, predicate first. The cursor points into the layer's own
// storage, so it must not outlive the layer or be used after add_triples changes it. record_probe
// gets the size of the chosen range, before the cursor's filters apply.
LayerCursor GraphLayer::scan(std::optional<TermId> subject, std::optional<TermId> predicate,
                             std::optional<TermId> object) const {
  const AccessPattern pattern = access_pattern(subject.has_value(), predicate.has_value(),
                                               object.has_value());
  const std::string_view label = layer_label_text(label_);
  LayerCursor c;
  if (predicate) {
    const PredicateTable* t = table(*predicate);
    if (!t) {
      record_probe(label, pattern, 0);
      return c;
    }
    c.predicate_ = *predicate;
    if (subject) {
      auto [first, last] = high_run(t->pairs, t->pair_directory, *subject);
      c.kind_ = LayerCursor::Kind::PairRange;
      c.pos_ = first, c.end_ = last;
      c.object_filter_ = object;
      record_probe(label, pattern, last - first);
      return c;
    }
    if (object && policy_ != IndexPolicy::None) {
      // The count includes this probe, so the third sees n = 3. Probes of a table that is still
      // small count too, and can tip the choice once it reaches 64 pairs.
      const std::uint32_t n = t->reverse_probes.fetch_add(1, std::memory_order_relaxed) + 1;
      const bool use = policy_ == IndexPolicy::Full ||
                       (t->pairs.size() >= kSmallTable &&
                        (n >= kProbesBeforeIndex || demand_predicates_.contains(*predicate)));
      if (use) {
        if (const auto* rev = reverse_index(*t)) {
          auto [first, last] = high_run(*rev, t->reverse_directory, *object);
          c.kind_ = LayerCursor::Kind::ReverseRange;
          c.pos_ = first, c.end_ = last;
          record_probe(label, pattern, last - first);
          return c;
        }
      }
    }
    // Reached when no index is wanted or the budget refused it: the whole table is walked and the
    // object filter picks the matches. With only the predicate bound, that filter is empty.
    c.kind_ = LayerCursor::Kind::PairRange;
    c.pos_ = t->pairs.data(), c.end_ = c.pos_ + t->pairs.size();
    c.object_filter_ = object;
    record_probe(label, pattern, t->pairs.size());
    return c;
  }
  // Without a predicate the subject index comes first, filtering on a bound object. If it is not
  // used, a bound object gets its own try below; failing that, the full scan filters on both.
  if (subject && policy_ != IndexPolicy::None) {
    const std::uint32_t n = subject_probes_.fetch_add(1, std::memory_order_relaxed) + 1;
    const bool use = policy_ == IndexPolicy::Full ||
                     (triple_count_ >= kSmallLayer && (n >= kProbesBeforeIndex || subject_demand_));
    if (use) {
      if (const auto* index = subject_index()) {
        auto [first, last] = lead_run(*index, *subject);
        c.kind_ = LayerCursor::Kind::SubjectIndexRange;
        c.triple_pos_ = first, c.triple_end_ = last;
        c.object_filter_ = object;
        record_probe(label, pattern, last - first);
        return c;
      }
    }
  }
  if (object && policy_ != IndexPolicy::None) {
    const std::uint32_t n = object_probes_.fetch_add(1, std::memory_order_relaxed) + 1;
    const bool use = policy_ == IndexPolicy::Full ||
                     (triple_count_ >= kSmallLayer && (n >= kProbesBeforeIndex || object_demand_));
    if (use) {
      if (const auto* index = object_index()) {
        auto [first, last] = lead_run(*index, *object);
        c.kind_ = LayerCursor::Kind::ObjectIndexRange;
        c.triple_pos_ = first, c.triple_end_ = last;
        c.subject_filter_ = subject;
        record_probe(label, pattern, last - first);
        return c;
      }
    }
  }
  c.kind_ = LayerCursor::Kind::FullScan;
  c.layer_ = this;
  c.subject_filter_ = subject;
  c.object_filter_ = object;
  record_probe(label, pattern, triple_count_);
  return c;
}

// Adds the triples the layer lacks. Merging replaces the vectors that earlier cursors point into,
// so those must not be used afterwards. The budget is checked and raised in separate steps here,
// unlike in claim_budget, so no index may be built at the same time.
void GraphLayer::add_triples(std::vector<IdTriple> triples) {
  const std::uint64_t bytes_before = pair_bytes();
  // Sorting by predicate first puts each predicate's triples in one stretch, where the packed
  // pairs come out ascending and unique. The grouping loop and the direct move into an empty table
  // rely on this.
  std::sort(triples.begin(), triples.end(), [](const IdTriple& a, const IdTriple& b) {
    return std::tie(a.predicate, a.subject, a.object) < std::tie(b.predicate, b.subject, b.object);
  });
  triples.erase(std::unique(triples.begin(), triples.end()), triples.end());
  std::vector<IdTriple> batch;
  for (std::size_t i = 0; i < triples.size();) {
    const TermId p = triples[i].predicate;
    std::vector<std::uint64_t> group;
    for (; i < triples.size() && triples[i].predicate == p; ++i)
      group.push_back(pack_pair(triples[i].subject, triples[i].object));
    PredicateTable& t = table_for(p);
    if (t.pairs.empty()) {
      for (std::uint64_t pair : group) batch.push_back({pair_high(pair), p, pair_low(pair)});
      triple_count_ += group.size();
      t.pairs = std::move(group);
      t.pair_directory.rebuild(t.pairs);
      continue;
    }
    std::vector<std::uint64_t> kept;
    for (std::uint64_t pair : group)
      if (!std::binary_search(t.pairs.begin(), t.pairs.end(), pair)) kept.push_back(pair);
    if (kept.empty()) continue;
    triple_count_ += kept.size();
    for (std::uint64_t pair : kept) batch.push_back({pair_high(pair), p, pair_low(pair)});
    // Passes a copy, since kept is still needed for the reverse index.
    merge_sorted_pairs(t.pairs, kept);
    t.pair_directory.rebuild(t.pairs);
    if (t.reverse.state.load() == IndexState::Built) {
      const std::uint64_t growth = kReverseEntryBytes * kept.size();
      // The limit already counts the new triples. Five new pairs on an index of 100 raise its
      // claim from 800 to 840 bytes; if that does not fit, the whole index is dropped, its bytes
      // go back and its state returns to NotComputed.
      if (budget_used_.load() + growth <= budget_limit()) {
        budget_used_ += growth;
        for (std::uint64_t& pair : kept) pair = pack_pair(pair_low(pair), pair_high(pair));
        merge_sorted_pairs(t.reverse.entries, std::move(kept));
        t.reverse_directory.rebuild(t.reverse.entries);
      } else {
        give_back_budget(kReverseEntryBytes * t.reverse.entries.size());
        std::vector<std::uint64_t>().swap(t.reverse.entries);
        t.reverse_directory.keys.clear();
        t.reverse.state.store(IndexState::NotComputed);
      }
    }
  }
  for (bool by_subject : {true, false}) {
    LazyIndex<IdTriple>& index = by_subject ? subject_index_ : object_index_;
    if (index.state.load() != IndexState::Built || batch.empty()) continue;
    const std::uint64_t growth = kTripleEntryBytes * batch.size();
    // The same choice for the whole-layer indexes, at 12 bytes per triple; batch holds just the
    // triples that were new, so the merge and the claim cover the same entries.
    if (budget_used_.load() + growth <= budget_limit()) {
      budget_used_ += growth;
      std::vector<IdTriple> entries = batch;
      if (!by_subject)
        for (IdTriple& t : entries) std::swap(t.subject, t.object);
      merge_sorted_triples(index.entries, std::move(entries));
    } else {
      give_back_budget(kTripleEntryBytes * index.entries.size());
      std::vector<IdTriple>().swap(index.entries);
      index.state.store(IndexState::NotComputed);
    }
  }
  // Under Full, a reverse index is requested for each table now, including tables created by this
  // call. The subject and object indexes still wait for a scan.
  if (policy_ == IndexPolicy::Full) {
    for (auto& t : tables_) {
      t->reverse_probes.fetch_add(1);
      reverse_index(*t);
    }
  }
  record_layer_bytes(bytes_before);
}

}  // namespace vezuzo::dataset
