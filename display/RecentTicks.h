#pragma once
// Served and missed sampling periods over a recent stretch of time, so that
// the window's "missed" line goes away once the loop keeps up again. Pure
// bookkeeping over the loop's running counts; no clock of its own: the
// stretch is counted in sampling periods, each served or missed one being one
// period of the clock.

#include <cstdint>
#include <deque>

namespace pidlab {

// The loop's running counts at one moment.
struct TickCounts {
  uint64_t served = 0;
  uint64_t missed = 0;
  uint64_t Due() const { return served + missed; }
};

// Counts noted along the way; the first is the start of the stretch.
struct RecentTicks {
  std::deque<TickCounts> marks;
};

// The stretch that the line covers, s.
inline constexpr int kRecentTicksSeconds = 10;

// Sampling periods in kRecentTicksSeconds at a timer interval of
// `interval_ms` (at least 1).
uint64_t RecentTicksWindow(int interval_ms);

// Starts the stretch afresh at `now` (a new h, a restarted time).
void RestartRecentTicks(RecentTicks& r, TickCounts now);

// Notes `now` and returns the periods served and missed since the start of
// the last `window` periods (or of the stretch, when that is younger). The
// start is the latest noted count at least `window` periods back, so the
// answer covers `window` periods plus at most the gap between two notes.
// Marks are kept at least window/64 periods apart: at most 66 are held.
TickCounts CountRecentTicks(RecentTicks& r, TickCounts now, uint64_t window);

}  // namespace pidlab
