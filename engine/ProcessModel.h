#pragma once
// The simulated process, of the kind ControllerState::kind names (two lags
// km e^(-tau s) / ((1 + T1 s)(1 + T2 s)) unless set otherwise, see
// ProcessKind.h), stepped once per tick with the exact zero-order-hold
// discretisation, including a dead time that need not be a whole number of
// samples. Every kind has the same two states and the same update: x1 the
// first lag, y the output, so a tick costs the same for each.

#include <cstddef>
#include <cstdint>

#include "engine/ControllerState.h"

namespace pidlab {

// Recomputes sim_e1, sim_e2, sim_phi, sim_g0x, sim_g1x, sim_g0y, sim_g1y from
// h, the kind and its settings (km, T1, T2, kv, Tz) and tau_frac (so
// SplitDeadTime must run first when h or tau change).
void Discretise(ControllerState& s);

// The integrating process has no level of its own to settle at: an input
// away from the outflow drives it on for ever. Its level is held within
// +-kIntegratingLevelBound V (200 times the board's range) so that the state
// stays finite and a loop can still bring it back in a reasonable time.
inline constexpr double kIntegratingLevelBound = 1000;

// One step of the process with input u_in (V, before the valve); returns the measurement of
// this tick (the state of the previous step, with noise and quantisation)
// and sets x to the quantised first state. Its cost does not depend on the
// dead time.
double SimulateStep(ControllerState& s, double u_in);

// Makes the ring of the dead-time line span the whole line, keeping every
// entry: costs one pass over the line when it was resized, nothing otherwise.
void FitDeadTimeRing(ControllerState& s);

// Lengthens the dead-time line to `entries`, keeping every entry where it is;
// the new entries, older than any input the line holds, take the oldest.
// SplitDeadTime calls it, never the tick.
void GrowDeadTimeLine(ControllerState& s, size_t entries);

// value cut down to whole steps of 1/q V, q = trunc(2^bits * 0.2) steps per
// volt, truncating toward zero; bits < 1 leaves the value unchanged.
double Quantise(double value, int32_t bits);

}  // namespace pidlab
