#pragma once
// One closed-loop sample of the digital PID controller: measurement, filters,
// automatic reference, positional PID law with anti-windup, limiter, manual
// override, pulse-width generator, board output; the display, log and step
// test join through the hooks. The controller time advances by exactly h; the
// tick never reads a clock, never allocates and does no I/O but the board calls.

#include "engine/Board.h"
#include "engine/ControllerState.h"
#include "engine/TickHooks.h"

namespace pidlab {

// Filter guards: keep the filter denominators positive when a time constant is 0.
inline constexpr double kFilterGuard = 0.0001;    // measurement, derivative, output, s
inline constexpr double kRefFilterGuard = 0.001;  // reference filter and the lead threshold, s

void SampleTick(ControllerState& s, Board& board, TickHooks& hooks);

// Board count of an output level: trunc(volts * 255 * 0.2), 255 counts per
// 5 V. Levels outside 0..5 V (manual mode) pass on; beyond the 32-bit range
// they are held at its ends.
int32_t OutputCount(double volts);
// Without hooks: the headless loop.
void SampleTick(ControllerState& s, Board& board);

}  // namespace pidlab
