// The interrupt probe and deadline a long engine call checks at its loop heads.

#include "base/interrupt.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace vezuzo::base {
namespace {

using namespace std::chrono_literals;

struct Probe {
  int asked = 0;
  bool stop = false;
  static bool ask(void* self) {
    auto* probe = static_cast<Probe*>(self);
    ++probe->asked;
    return probe->stop;
  }
};

// Checks until one fails or the time is up; the error text, or "" when none.
std::string check_for(std::chrono::milliseconds span) {
  const auto end = std::chrono::steady_clock::now() + span;
  while (std::chrono::steady_clock::now() < end) {
    Status s = check_interrupt();
    if (!s.ok()) return s.error().message;
  }
  return "";
}

TEST(Interrupt, NothingInstalledNeverStops) {
  for (int i = 0; i < 1000; ++i) ASSERT_TRUE(check_interrupt().ok());
  EXPECT_TRUE(check_interrupt_now().ok());
}

TEST(Interrupt, ProbeIsAskedAtItsIntervalAndATripSticksUntilItsScopeEnds) {
  Probe probe;
  {
    InterruptScope scope(&Probe::ask, &probe, 20ms);
    EXPECT_EQ(check_for(110ms), "");
    // Asked about every 20 ms, never at every check.
    EXPECT_GE(probe.asked, 3);
    EXPECT_LE(probe.asked, 7);
    probe.stop = true;
    EXPECT_EQ(check_for(200ms), "interrupted");
    probe.stop = false;  // the trip holds even though the probe would now say go on
    EXPECT_EQ(check_interrupt().error().message, "interrupted");
    EXPECT_EQ(check_interrupt_now().error().message, "interrupted");
  }
  EXPECT_TRUE(check_interrupt_now().ok());
}

TEST(Interrupt, ProbesAreThreadLocal) {
  Probe probe{0, true};
  InterruptScope scope(&Probe::ask, &probe, 1ms);
  std::string other;
  std::thread([&] { other = check_for(20ms); }).join();
  EXPECT_EQ(other, "");
  EXPECT_EQ(check_for(200ms), "interrupted");
}

TEST(Interrupt, DeadlinesNestAndTheEarlierOneHolds) {
  {
    DeadlineScope outer(30ms, "outer over");
    {
      DeadlineScope inner(10s, "inner over");
      EXPECT_EQ(check_for(500ms), "outer over");
    }
    EXPECT_EQ(check_interrupt_now().error().message, "outer over");
  }
  EXPECT_TRUE(check_interrupt_now().ok());
  {
    DeadlineScope outer(10s, "outer over");
    {
      DeadlineScope inner(20ms, "inner over");
      EXPECT_EQ(check_for(500ms), "inner over");
    }
    // The inner trip ends with its scope; the outer deadline is still ahead.
    EXPECT_TRUE(check_interrupt_now().ok());
  }
}

}  // namespace
}  // namespace vezuzo::base
