#pragma once
// The identified model k0 e^(-L s) / (1 + T s) in a loop with a proposed PID
// controller, set up in an engine state so that the engine's own sample tick
// and simulator run it: km = k0, T1 = T, T2 at its lower bound, no noise or
// quantisation; the controller has the sampling period and the derivative
// filter factor N given and no filters, feed-forward or PWM.
//
// One delay accounting: L is the two-level L as the step-test box sees it,
// which holds the record's own tick delay (h) and the rule's correction c_h h
// on top of the process dead time. The tick adds that delay again when it
// runs the loop, so the simulated process carries only the process dead time
// tau = L - c_h h - h (not below 0), and a process of dead time tau is seen
// by the box as L = tau + h + c_h h. The rules keep their L.

#include <string>

#include "engine/ControllerState.h"

namespace pidlab {

struct PredictionSetup {
  double h = 0.1;  // sampling period, s
  double N = 10;   // derivative filter factor
  double c_h = 1;  // sampling periods the box's L holds beside the tick's own
};

// The process dead time of a model whose L the box gives: L - (c_h + 1) h,
// not below 0.
double ModelDeadTime(double L, const PredictionSetup& setup);
// The L the box gives for a process of dead time tau: tau + (c_h + 1) h.
double BoxDeadTime(double tau, const PredictionSetup& setup);

// A process as the simulator runs it: km e^(-tau s)/((1 + T1 s)(1 + T2 s)).
struct LoopProcess {
  double km = 1, T1 = 1, T2 = 0, tau = 0;
};

// Sets the process and controller parameters of s (a fresh state); returns
// an empty text, or why the loop cannot be run: a dead time longer than the
// simulator's line holds at this h, or K = 0.
std::string SetUpLoop(ControllerState& s, const LoopProcess& p, double K, double Ti, double Td,
                      const PredictionSetup& setup);

// The model's loop: SetUpLoop with km = k0, T1 = T, tau = ModelDeadTime(L).
std::string SetUpModelLoop(ControllerState& s, double k0, double L, double T, double K, double Ti, double Td,
                           const PredictionSetup& setup);

// Puts the loop of SetUpLoop at rest: output u0 (V) for ever, the process
// settled at km u0, the reference there and the integral holding the output.
// Returns the process output km u0 (V).
double RestModelLoop(ControllerState& s, double u0);

}  // namespace pidlab
