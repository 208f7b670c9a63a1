#pragma once
// Pole-placement design of a continuous-time PID controller
//   u = K (e + (1/Ti) ∫e dt + Td de/dt)
// for the model g / (1 + a1 s + a2 s^2): the closed loop gets the
// characteristic polynomial (s + alfa wn)(s^2 + 2 zeta wn s + wn^2).
// Sampling, the derivative filter and dead time do not enter the design.

#include "engine/ControllerState.h"
#include "tuning/StepTestBox.h"

namespace pidlab {

// Proposed controller settings, or the reason there are none.
struct PidProposal {
  bool ok = false;
  double K = 0, Ti = 0, Td = 0;  // finite when ok; neither clamped nor bounded
  StepBox box;                   // the refusal when !ok
};

// wn in rad/s, alfa a multiple of wn; f scales Ti and Td after the division
// (1 for the simulated process, b_l for the second-order approximation).
// Refused with a box when a divisor is 0 (g, a2, wn, alfa, or the K that Ti
// and Td divide by) or a result is not finite.
PidProposal PolePlacement(double g, double a1, double a2, double wn, double zeta, double alfa, double f);

// "CalcPar": the design for the simulated process km / ((1 + T1 s)(1 + T2 s))
// as applied (the fields' pending texts do not count), with f = 1.
PidProposal DesignForSimulatedProcess(const ControllerState& s, double wn, double zeta, double alfa);

}  // namespace pidlab
