#pragma once
// Cooperative interruption of long engine calls. The caller of a long call
// installs for its thread a probe (asked whether to stop, at most once per
// interval) and/or a deadline; the engine's long loops call
// check_interrupt() at their heads, which costs a thread-local test and a
// countdown while nothing is due. Once tripped, every later check on the
// thread fails with the same error until the scope that tripped it ends, so
// a loop that turns an error into a diagnostic still stops at its next
// check. Errors: "interrupted" (the probe said stop) or the deadline's text.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "base/result.h"

namespace vezuzo::base {

inline constexpr std::string_view kInterruptedText = "interrupted";

namespace interrupt_detail {

using Clock = std::chrono::steady_clock;
// Checks between two clock reads.
inline constexpr std::uint32_t kStride = 64;

enum class Cause : std::uint8_t { None, Probe, Deadline };

struct State {
  bool (*probe)(void*) = nullptr;
  void* probe_data = nullptr;
  Clock::duration probe_interval{};
  Clock::time_point next_probe{};
  std::optional<Clock::time_point> deadline;
  std::string deadline_text;
  Cause tripped = Cause::None;
  std::uint32_t countdown = 0;
};

inline thread_local State state;

inline Error tripped_error() {
  return fail(state.tripped == Cause::Probe ? std::string(kInterruptedText) : state.deadline_text);
}

inline Status slow_check() {
  State& s = state;
  s.countdown = kStride;
  const Clock::time_point now = Clock::now();
  if (s.deadline && now >= *s.deadline) s.tripped = Cause::Deadline;
  if (s.tripped == Cause::None && s.probe && now >= s.next_probe) {
    s.next_probe = now + s.probe_interval;
    if (s.probe(s.probe_data)) s.tripped = Cause::Probe;
  }
  if (s.tripped != Cause::None) return tripped_error();
  return {};
}

}  // namespace interrupt_detail

// For loop heads: reads the clock once every few calls.
inline Status check_interrupt() {
  interrupt_detail::State& s = interrupt_detail::state;
  if (s.probe == nullptr && !s.deadline) return {};
  if (s.tripped != interrupt_detail::Cause::None) return interrupt_detail::tripped_error();
  if (s.countdown > 0) {
    --s.countdown;
    return {};
  }
  return interrupt_detail::slow_check();
}

// For loops whose every turn is long: reads the clock now.
inline Status check_interrupt_now() {
  interrupt_detail::State& s = interrupt_detail::state;
  if (s.probe == nullptr && !s.deadline) return {};
  if (s.tripped != interrupt_detail::Cause::None) return interrupt_detail::tripped_error();
  return interrupt_detail::slow_check();
}

// Installs a probe on this thread while alive (the one before comes back
// after); probe(data) returning true trips every check.
class InterruptScope {
 public:
  InterruptScope(bool (*probe)(void*), void* data, std::chrono::milliseconds interval)
      : saved_probe_(std::exchange(interrupt_detail::state.probe, probe)),
        saved_data_(std::exchange(interrupt_detail::state.probe_data, data)),
        saved_interval_(std::exchange(interrupt_detail::state.probe_interval, interval)),
        saved_next_(std::exchange(interrupt_detail::state.next_probe,
                                  interrupt_detail::Clock::now() + interval)) {}
  ~InterruptScope() {
    interrupt_detail::State& s = interrupt_detail::state;
    s.probe = saved_probe_;
    s.probe_data = saved_data_;
    s.probe_interval = saved_interval_;
    s.next_probe = saved_next_;
    if (s.tripped == interrupt_detail::Cause::Probe) s.tripped = interrupt_detail::Cause::None;
  }
  InterruptScope(const InterruptScope&) = delete;
  InterruptScope& operator=(const InterruptScope&) = delete;

 private:
  bool (*saved_probe_)(void*);
  void* saved_data_;
  interrupt_detail::Clock::duration saved_interval_;
  interrupt_detail::Clock::time_point saved_next_;
};

// Trips every check on this thread with `text` once `budget` has passed;
// an earlier deadline already in force stays in force.
class DeadlineScope {
 public:
  DeadlineScope(std::chrono::steady_clock::duration budget, std::string text) {
    interrupt_detail::State& s = interrupt_detail::state;
    saved_deadline_ = s.deadline;
    saved_text_ = s.deadline_text;
    const auto at = interrupt_detail::Clock::now() + budget;
    if (!s.deadline || at < *s.deadline) {
      s.deadline = at;
      s.deadline_text = std::move(text);
    }
    s.countdown = 0;
  }
  ~DeadlineScope() {
    interrupt_detail::State& s = interrupt_detail::state;
    if (s.tripped == interrupt_detail::Cause::Deadline && s.deadline != saved_deadline_)
      s.tripped = interrupt_detail::Cause::None;
    s.deadline = saved_deadline_;
    s.deadline_text = std::move(saved_text_);
  }
  DeadlineScope(const DeadlineScope&) = delete;
  DeadlineScope& operator=(const DeadlineScope&) = delete;

 private:
  std::optional<interrupt_detail::Clock::time_point> saved_deadline_;
  std::string saved_text_;
};

}  // namespace vezuzo::base
