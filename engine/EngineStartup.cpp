/*
 * Opens the board, then readies the state for the first tick: process discretised, controller
 * settings applied, noise seeded, dead-time line zeroed.
 */
#include "engine/EngineStartup.h"

#include <algorithm>

#include "engine/Noise.h"
#include "engine/ProcessModel.h"
#include "engine/SettingRules.h"

namespace pidlab {

int32_t StartEngine(ControllerState& s, Board& board, std::optional<uint32_t> seed) {
  const int32_t open_result = board.OpenBoard(OpenMode::AtStartup);
  Discretise(s);
  ApplyControllerSettings(s, CurrentControllerEntries(s));
  // A given seed repeats the same noise sequence from run to run.
  if (seed) {
    SeedNoise(s, *seed);
  } else {
    SeedNoiseFromClock(s);
  }
  ClearDeadTimeLine(s);
  return open_result;
}

void ClearDeadTimeLine(ControllerState& s) {
  std::fill(s.u_hist.begin(), s.u_hist.end(), 0.0);
}

}  // namespace pidlab
