#pragma once
// The engine's share of program start-up. The window runs its own steps
// (layout, fields, timers) around this call.

#include <cstdint>
#include <optional>

#include "engine/Board.h"
#include "engine/ControllerState.h"

namespace pidlab {

// With the state at its start values: opens the board, discretises the
// process, applies the controller settings as the fields show them at start,
// seeds the noise (from the clock unless a seed is given) and clears the
// dead-time line. Returns the board's open result (>= 0: a board answered).
int32_t StartEngine(ControllerState& s, Board& board, std::optional<uint32_t> seed = std::nullopt);

// Zeros every entry of the dead-time line.
void ClearDeadTimeLine(ControllerState& s);

}  // namespace pidlab
