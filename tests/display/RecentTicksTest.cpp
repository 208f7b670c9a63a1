// The stretch of sampling periods that the "missed" line counts.
#include <gtest/gtest.h>

#include <vector>

#include "display/RecentTicks.h"

using namespace pidlab;

namespace {

TEST(RecentTicks, WindowIsTenSecondsOfPeriods) {
  struct Case {
    int interval_ms;
    uint64_t periods;
  } const cases[] = {{100, 100}, {1, 10000}, {3, 3334}, {0, 10000}, {-5, 10000}, {20000, 1}};
  for (const Case& c : cases) EXPECT_EQ(RecentTicksWindow(c.interval_ms), c.periods) << c.interval_ms;
}

// Each row: the loop's counts when the window looks, and what the line counts
// then, with a window of 100 periods.
TEST(RecentTicks, MissesAgeOutOfTheWindow) {
  struct Step {
    TickCounts now;
    TickCounts recent;
  };
  const std::vector<Step> steps = {
      {{3, 0}, {3, 0}},     {{4, 9}, {4, 9}},  // the clock found ten periods gone: one served, nine missed
      {{90, 9}, {90, 9}},                      // still within 100 periods of the start
      {{95, 9}, {92, 9}},    // the start moved on past the first mark, not yet past the misses
      {{104, 9}, {100, 0}},  // the misses are older than 100 periods: the line goes
      {{400, 9}, {296, 0}},  // counts noted far apart: the stretch reaches back to the last one before it
  };
  RecentTicks r;
  for (const Step& s : steps) {
    const TickCounts got = CountRecentTicks(r, s.now, 100);
    EXPECT_EQ(got.served, s.recent.served) << s.now.served;
    EXPECT_EQ(got.missed, s.recent.missed) << s.now.served;
  }
}

TEST(RecentTicks, RestartAndMarksStayFew) {
  RecentTicks r;
  CountRecentTicks(r, {10, 5}, 100);
  RestartRecentTicks(r, {10, 5});
  TickCounts got = CountRecentTicks(r, {12, 6}, 100);
  EXPECT_EQ(got.served, 2u);
  EXPECT_EQ(got.missed, 1u);
  // Counts that went backwards belong to a new loop: counted from there.
  got = CountRecentTicks(r, {1, 0}, 100);
  EXPECT_EQ(got.served, 0u);
  EXPECT_EQ(got.missed, 0u);
  // One tick at a time for a long run at 1 ms: a bounded number of marks.
  RecentTicks fast;
  for (uint64_t i = 1; i <= 50000; ++i) CountRecentTicks(fast, {i, 0}, 10000);
  EXPECT_LE(fast.marks.size(), 66u);
}

}  // namespace
