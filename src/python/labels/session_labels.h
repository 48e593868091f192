#pragma once
// The blank-node label counter of one EvidenceSession or RepairSession,
// shared with the objects it hands out that mint labels (hole candidates),
// so a session's labels and any order by their text depend on its own
// calls only. BlankLabels is not for several threads at once: a call holds
// the mutex while the counter is its thread's scope (recursive, as a call
// may nest in another on the same thread). Whoever holds it must not wait
// for the interpreter lock: RepairSession and Hole calls take it with that
// lock released; an EvidenceSession's own calls keep the lock and take it
// on the session's thread.

#include <cstdint>
#include <memory>
#include <mutex>
#include <utility>

#include "rdf/term.h"

namespace vezuzo::python::labels {

class SessionLabels {
 public:
  explicit SessionLabels(std::uint64_t drawn = 0) : labels_(drawn) {}

  // fn() with the counter as this thread's label scope.
  template <class Fn>
  decltype(auto) run(Fn&& fn) {
    std::lock_guard<std::recursive_mutex> held(mutex_);
    rdf::BlankLabelScope scope(labels_);
    return std::forward<Fn>(fn)();
  }

  // A counter for a session that holds this one's nodes: it numbers after
  // every label drawn here so far.
  std::shared_ptr<SessionLabels> continued() {
    std::lock_guard<std::recursive_mutex> held(mutex_);
    return std::make_shared<SessionLabels>(labels_.drawn());
  }

 private:
  std::recursive_mutex mutex_;
  rdf::BlankLabels labels_;
};

using Shared = std::shared_ptr<SessionLabels>;

// fn() in `labels`' scope, or with the thread's labels as they are when
// there is no counter (an object made without a session).
template <class Fn>
decltype(auto) in_scope(const Shared& labels, Fn&& fn) {
  if (!labels) return std::forward<Fn>(fn)();
  return labels->run(std::forward<Fn>(fn));
}

}  // namespace vezuzo::python::labels
