/*
 * Keeps one optional profile per thread and folds each reported event into it. The record
 * functions go through update_profile, which borrows the profile, runs a lambda on it and releases
 * it; starting or taking a profile is refused during a borrow. Because the slot is thread-local,
 * no locking is needed, and counts from different threads stay in separate profiles.
 */
#include "engine/dataset/profile.h"

#include <memory>

#include "base/result.h"

namespace vezuzo::dataset {
namespace {

struct ProfileSlot {
  std::unique_ptr<Profile> profile;
  bool borrowed = false;
};

thread_local ProfileSlot t_slot;
thread_local std::uint64_t t_evaluation_counter = 0;

}  // namespace

namespace detail {

Profile* borrow_profile() {
  ProfileSlot& slot = t_slot;
  // The guard is checked before the profile is looked up, but it is set only when there is one, so
  // nested hooks go unnoticed on a thread without a profile.
  VZ_CHECK(!slot.borrowed, "evaluation profile hooks never nest");
  if (!slot.profile) return nullptr;
  slot.borrowed = true;
  return slot.profile.get();
}

void release_profile() { t_slot.borrowed = false; }

}  // namespace detail

std::string_view index_reason_text(IndexReason reason) {
  switch (reason) {
    case IndexReason::FullIndexPolicy: return "full-index policy";
    case IndexReason::CompiledDemand: return "compiled demand";
    case IndexReason::ObservedProbes: return "observed probes";
  }
  return "observed probes";
}

void start_thread_profile() {
  // Replacing the profile during a borrow would destroy the object the running hook still points
  // to.
  VZ_CHECK(!t_slot.borrowed, "evaluation profile hooks never nest");
  t_slot.profile = std::make_unique<Profile>();
}

std::optional<Profile> take_thread_profile() {
  VZ_CHECK(!t_slot.borrowed, "evaluation profile hooks never nest");
  if (!t_slot.profile) return std::nullopt;
  Profile out = std::move(*t_slot.profile);
  // A moved-from unique_ptr target still exists, so the reset is what makes profile_active() false
  // again.
  t_slot.profile.reset();
  return out;
}

bool profile_active() { return t_slot.profile != nullptr; }

void record_probe(std::string_view layer_label, AccessPattern pattern, std::uint64_t rows) {
  update_profile([&](Profile& p) {
    VZ_CHECK(pattern < 8, "access pattern below 8");
    // Any label other than "session" is counted under source.
    ProbeCount& c = p.probes[layer_label == "session" ? 1 : 0][pattern];
    c.count += 1;
    c.rows += rows;
  });
}

void record_index_event(IndexRecord record) {
  update_profile([&](Profile& p) {
    if (record.built) {
      p.indexes_built += 1;
      p.index_bytes += record.allocated_bytes;
    } else {
      p.indexes_refused += 1;
    }
    // The move comes last because the branches above still read the record.
    p.index_records.push_back(std::move(record));
  });
}

void record_query(std::string_view label, ExecutionKind kind, std::uint64_t micros) {
  update_profile([&](Profile& p) {
    for (QueryRecord& q : p.queries) {
      if (q.label == label) {
        q.executions += 1;
        q.micros += micros;
        // This leaves only the lambda, so update_profile still releases the guard. A repeated
        // label keeps the kind of its first execution.
        return;
      }
    }
    p.queries.push_back({std::string(label), kind, 1, micros});
  });
}

void record_scope_time(std::string_view label, std::uint64_t micros, std::uint64_t rows) {
  update_profile([&](Profile& p) {
    for (ScopeRecord& s : p.scopes) {
      if (s.label == label) {
        s.count += 1;
        s.micros += micros;
        s.rows += rows;
        return;
      }
    }
    p.scopes.push_back({std::string(label), 1, micros, rows});
  });
}

void flush_context_profile(const ContextCounters& c) {
  update_profile([&](Profile& p) {
    p.contexts += 1;
    p.memo_hits += c.memo_hits;
    p.evaluations += c.evaluations;
    p.memo_stores += c.memo_stores;
    p.assumptions += c.assumptions;
    p.unmemoised += c.unmemoised;
    // Peaks keep the largest single context, while the counters above add up: contexts with 10 and
    // 4 entries leave a peak of 10.
    p.peak_memo_entries = std::max(p.peak_memo_entries, c.memo_entries);
    p.peak_memo_bytes = std::max(p.peak_memo_bytes, c.memo_bytes);
  });
}

void add_access_analysis_micros(std::uint64_t micros) {
  update_profile([&](Profile& p) {
    std::uint64_t sum = p.access_analysis_micros + micros;
    // An unsigned sum that wrapped is smaller than either addend, which is how overflow is
    // detected.
    p.access_analysis_micros = sum < micros ? UINT64_MAX : sum;
  });
}

// Returned by reference so callers can change it in place; it works with or without a profile.
std::uint64_t& evaluation_counter() { return t_evaluation_counter; }

std::uint64_t micros_since(std::chrono::steady_clock::time_point start) {
  auto elapsed = std::chrono::steady_clock::now() - start;
  return static_cast<std::uint64_t>(
      std::chrono::duration_cast<std::chrono::microseconds>(elapsed).count());
}

}  // namespace vezuzo::dataset
