#pragma once
// The identified model k0 e^(-L s) / (1 + T s) in a loop with a proposed PID
// controller, set up in an engine state so that the engine's own sample tick
// and simulator run it: km = k0, T1 = T, T2 at its lower bound, tau = L, no
// noise or quantisation; the controller has the sampling period and the
// derivative filter factor N given and no filters, feed-forward or PWM.

#include <string>

#include "engine/ControllerState.h"

namespace pidlab {

struct PredictionSetup {
  double h = 0.1;  // sampling period, s
  double N = 10;   // derivative filter factor
};

// Sets the process and controller parameters of s (a fresh state); returns
// an empty text, or why the loop cannot be run: a dead time longer than the
// simulator's line holds at this h, or K = 0.
std::string SetUpModelLoop(ControllerState& s, double k0, double L, double T, double K, double Ti, double Td,
                           const PredictionSetup& setup);

// Puts the loop of SetUpModelLoop at rest: output u0 (V) for ever, the
// process settled at k0 u0, the reference there and the integral holding the
// output. Returns the process output k0 u0 (V).
double RestModelLoop(ControllerState& s, double u0);

}  // namespace pidlab
