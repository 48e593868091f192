#pragma once
// The optional per-thread evaluation profile: scans by layer and access
// pattern, index decisions, query executions, timed scopes, memo-table use,
// freezes, copies, inference commits and closure-cache use. Every hook first
// looks whether the calling thread has a profile and does nothing without
// one; nothing in the module starts one (tests and tools call
// start_thread_profile). A hook re-entered while another holds the profile
// is an internal error.

#include <array>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vezuzo::dataset {

// The bound positions of a scan: 1 subject + 2 predicate + 4 object.
using AccessPattern = std::uint8_t;
inline AccessPattern access_pattern(bool subject, bool predicate, bool object) {
  return static_cast<AccessPattern>((subject ? 1 : 0) | (predicate ? 2 : 0) | (object ? 4 : 0));
}

enum class IndexReason : std::uint8_t { FullIndexPolicy, CompiledDemand, ObservedProbes };
// "full-index policy", "compiled demand" or "observed probes".
std::string_view index_reason_text(IndexReason reason);

struct IndexRecord {
  std::optional<std::string> predicate;  // reverse indexes with a labelled predicate only
  std::string layer;                     // "source" or "session"
  std::string direction;                 // "subject", "object" or "reverse"
  IndexReason reason = IndexReason::ObservedProbes;
  std::uint64_t rows = 0;
  std::uint64_t bytes = 0;
  std::uint64_t allocated_bytes = 0;  // 0 when refused
  std::uint64_t budget_limit = 0;
  std::uint64_t build_micros = 0;  // 0 when refused
  bool built = false;
};

enum class ExecutionKind : std::uint8_t { Native, Evaluator };

struct QueryRecord {
  std::string label;
  ExecutionKind kind = ExecutionKind::Evaluator;  // of the first execution
  std::uint64_t executions = 0;
  std::uint64_t micros = 0;
};

struct ScopeRecord {
  std::string label;
  std::uint64_t count = 0;
  std::uint64_t micros = 0;
  std::uint64_t rows = 0;
};

// What an evaluation context hands over when it is flushed or discarded.
struct ContextCounters {
  std::uint64_t memo_hits = 0;
  std::uint64_t evaluations = 0;
  std::uint64_t memo_stores = 0;
  std::uint64_t assumptions = 0;
  std::uint64_t unmemoised = 0;
  std::uint64_t memo_entries = 0;  // memoised (shape, focus) results
  std::uint64_t memo_bytes = 0;    // the memo table's estimated size
};

struct ProbeCount {
  std::uint64_t count = 0;
  std::uint64_t rows = 0;
};

struct Profile {
  std::vector<QueryRecord> queries;
  std::vector<ScopeRecord> scopes;
  std::vector<IndexRecord> index_records;
  std::uint64_t contexts = 0, memo_hits = 0, evaluations = 0, memo_stores = 0, assumptions = 0,
                unmemoised = 0;
  std::uint64_t peak_memo_entries = 0, peak_memo_bytes = 0;
  std::uint64_t access_analysis_micros = 0;
  std::uint64_t graph_merges = 0, merged_triples = 0;
  std::uint64_t graph_copies = 0, copied_triples = 0;
  std::uint64_t source_freezes = 0, source_triples = 0;
  std::uint64_t data_freezes = 0, data_triples = 0;
  std::uint64_t inferred_triples = 0, inference_commits = 0, inference_micros = 0;
  std::uint64_t indexes_built = 0, index_bytes = 0, indexes_refused = 0;
  std::array<std::uint64_t, 2> layer_bytes{};  // [0] source, [1] session
  std::uint64_t source_freeze_micros = 0, data_freeze_micros = 0;
  std::array<std::array<ProbeCount, 8>, 2> probes{};  // [label][pattern]
  std::uint64_t closure_hits = 0, closure_misses = 0;
  std::uint64_t closures_stored = 0, closure_pairs_refused = 0;
};

// Starts an empty profile on the calling thread (replacing any) / removes
// and returns it.
void start_thread_profile();
std::optional<Profile> take_thread_profile();
bool profile_active();

// Runs update(profile) when the thread has a profile.
template <class Update>
void update_profile(Update&& update);

void record_probe(std::string_view layer_label, AccessPattern pattern, std::uint64_t rows);
void record_index_event(IndexRecord record);
void record_query(std::string_view label, ExecutionKind kind, std::uint64_t micros);
void record_scope_time(std::string_view label, std::uint64_t micros, std::uint64_t rows);
void flush_context_profile(const ContextCounters& counters);
// Saturating: the total never wraps.
void add_access_analysis_micros(std::uint64_t micros);

// The calling thread's evaluation counter; never reset.
std::uint64_t& evaluation_counter();

// Whole microseconds of the monotonic clock since start.
std::uint64_t micros_since(std::chrono::steady_clock::time_point start);

namespace detail {
// The thread's profile with its guard taken, or null without a profile.
Profile* borrow_profile();
void release_profile();
}  // namespace detail

template <class Update>
void update_profile(Update&& update) {
  if (Profile* profile = detail::borrow_profile()) {
    update(*profile);
    detail::release_profile();
  }
}

}  // namespace vezuzo::dataset
