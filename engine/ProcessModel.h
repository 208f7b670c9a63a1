#pragma once
// The simulated process km e^(-tau s) / ((1 + T1 s)(1 + T2 s)), stepped once
// per tick with the exact zero-order-hold discretisation, including a dead
// time that need not be a whole number of samples.

#include <cstdint>

#include "engine/ControllerState.h"

namespace pidlab {

// Recomputes sim_e1, sim_e2, sim_phi, sim_g0x, sim_g1x, sim_g0y, sim_g1y from
// h, km, T1, T2 and tau_frac (so SplitDeadTime must run first when h or tau change).
void Discretise(ControllerState& s);

// One step of the process with input u_in (V); returns the measurement of
// this tick (the state of the previous step, with noise and quantisation)
// and sets x to the quantised first state. Its cost does not depend on the
// dead time.
double SimulateStep(ControllerState& s, double u_in);

// Makes the ring of the dead-time line span tau_d + 2 entries (fewer if the
// line is shorter), keeping every entry of the line: costs one pass over the
// old ring when the span changes, nothing otherwise. SplitDeadTime calls it,
// so that the tick finds the ring fitted.
void FitDeadTimeRing(ControllerState& s);

// value cut down to whole steps of 1/q V, q = trunc(2^bits * 0.2) steps per
// volt, truncating toward zero; bits < 1 leaves the value unchanged.
double Quantise(double value, int32_t bits);

}  // namespace pidlab
