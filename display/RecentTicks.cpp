#include "display/RecentTicks.h"

#include <algorithm>

namespace pidlab {

uint64_t RecentTicksWindow(int interval_ms) {
  const uint64_t ms = static_cast<uint64_t>(std::max(interval_ms, 1));
  return (uint64_t{kRecentTicksSeconds} * 1000 + ms - 1) / ms;
}

void RestartRecentTicks(RecentTicks& r, TickCounts now) {
  r.marks.assign(1, now);
}

TickCounts CountRecentTicks(RecentTicks& r, TickCounts now, uint64_t window) {
  // Nothing noted yet: the stretch starts with the loop, from zero. Counts
  // that went backwards (a new loop) start it again at `now`.
  if (r.marks.empty()) r.marks.emplace_back();
  if (now.served < r.marks.back().served || now.missed < r.marks.back().missed) RestartRecentTicks(r, now);
  const uint64_t spacing = std::max<uint64_t>(window / 64, 1);
  if (now.Due() - r.marks.back().Due() >= spacing) r.marks.push_back(now);
  // Keep one mark at or before the stretch's start.
  while (r.marks.size() >= 2 && r.marks[1].Due() + window <= now.Due()) r.marks.pop_front();
  const TickCounts& start = r.marks.front();
  return {now.served - start.served, now.missed - start.missed};
}

}  // namespace pidlab
