#pragma once
// The relay experiment: while it runs the controller is replaced by an on/off
// relay around the reference, u = u0 + d for e > eps and u0 - d for e < -eps
// (the last level in between), limited to 0..5 V, with the integral held. The
// loop settles into a limit cycle whose amplitude and period give the
// ultimate gain and period (tuning/RelayTuning.h).

#include <string>

#include "engine/ControllerState.h"

namespace pidlab {

// The hysteresis to start with when the noise has not been measured: three
// standard deviations of the simulated process's noise (sigma/12 each), or
// kBoardHysteresis on a board, whose noise is not known in advance.
inline constexpr double kBoardHysteresis = 0.02;
double DefaultRelayHysteresis(const ControllerState& s);

// Empty when the settings may start an experiment, else the reason:
// d <= 0, eps < 0, a non-finite value, both levels beyond the same limit of
// 0..5 V, or cycle and time limits out of range.
std::string RelayRefusal(const RelaySettings& set);

// Starts the experiment (manual mode off: the relay takes over the output),
// or returns the refusal and changes nothing. A running experiment starts over.
// With measure_eps or measure_u0 the relay first watches, the controller in
// force (manual mode included) still driving the output, for a settled
// stretch of SettledStretchTicks ticks; settled, it takes eps and u0 from it
// and switches; not settled within 20 stretches (or max_time), it ends with
// NotSettled and switches nothing.
std::string StartRelay(ControllerState& s, const RelaySettings& set);

// Ends a running experiment with the reason and returns the loop to PID
// control bumplessly: the integral is set so that the PID law gives the
// relay's last output. Nothing happens when none runs.
void EndRelay(ControllerState& s, RelayEnd why);

// The tick's step, after the limiter and before the manual override: ends on
// Manual, on a board that is away, and on the limits; otherwise sets u from
// the relay law for the error e and records switches, extremes and cycles.
void RelayStep(ControllerState& s, double e);

// How long the relay waits for its next switch before it ends with
// NoSwitch, s: a few expected periods. The period is expected from what the
// relay has seen (twice its longest half cycle), else from the identified
// model (or, simulating without one, from the process's own constants);
// with neither, a fixed few minutes.
double RelaySwitchWait(const ControllerState& s);
// The period expected from what the relay has seen, the model or the
// simulated process's constants, s; 0 when none of them tells.
double ExpectedRelayPeriod(const ControllerState& s);
// The settled stretch the watch looks for: one expected period in ticks,
// 100 to 2000; 500 when no period is expected.
int32_t SettledStretchTicks(const ControllerState& s);

// The relay's levels after the output limits, V.
double RelayLevel(const RelaySettings& set, bool high);

// The cycle that gives the result: the last one recorded; nullptr if none.
const RelayCycle* LastRelayCycle(const RelayState& r);

// Why it ended, as a short phrase ("converged", "stopped", ...).
const char* RelayEndText(RelayEnd why);

}  // namespace pidlab
