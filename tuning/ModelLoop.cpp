/*
 * Converts between the box's L and the process dead time, and sets up engine states to run a
 * process under a proposed PID. SetUpLoop must come before RestModelLoop, which reads the km, Ti
 * and K it sets.
 */
#include "tuning/ModelLoop.h"

#include <algorithm>
#include <cmath>

#include "engine/SettingRules.h"

namespace pidlab {

double ModelDeadTime(double L, const PredictionSetup& setup) {
  // With L = 0.5, h = 0.1 and c_h = 1 this gives 0.3; an L of 0.15 gives 0, not -0.05.
  return std::max(0.0, L - (setup.c_h + 1) * setup.h);
}

double BoxDeadTime(double tau, const PredictionSetup& setup) {
  return tau + (setup.c_h + 1) * setup.h;
}

std::string SetUpLoop(ControllerState& s, const LoopProcess& p, double K, double Ti, double Td,
                      const PredictionSetup& setup) {
  s.Simulation = true;
  s.sigma = 0;
  s.quant = 0;
  SetH(s, setup.h);
  SetN(s, setup.N);
  SetKm(s, p.km);
  SetT1(s, p.T1);
  SetT2(s, p.T2);  // 0: the rule raises it to its lower bound
  SetTau(s, p.tau);
  // The dead time the simulator uses at this h must match p.tau within a relative 1e-9, or the
  // loop is refused.
  if (std::abs(UsedDeadTime(s) - p.tau) > 1e-9 * std::max(1.0, p.tau)) return "dead time too long for h";
  SetK(s, K);
  SetTi(s, Ti);
  SetTd(s, Td);
  // This checks the K the state holds after SetK, which RestModelLoop divides by.
  if (s.K == 0) return "K is 0";
  return {};
}

std::string SetUpModelLoop(ControllerState& s, double k0, double L, double T, double K, double Ti, double Td,
                           const PredictionSetup& setup) {
  return SetUpLoop(s, {k0, T, 0, ModelDeadTime(L, setup)}, K, Ti, Td, setup);
}

double RestModelLoop(ControllerState& s, double u0) {
  const double y0 = s.km * u0;
  // Each state starts at y0 with the reference there too, so the first tick sees no error.
  s.sim_x1 = s.sim_y = y0;
  std::fill(s.u_hist.begin(), s.u_hist.end(), u0);
  s.y_f = s.y_d = s.y_d_prev = y0;
  s.ref = s.ref_f = y0;
  s.u = s.u_reg = u0;
  s.load = 0;
  s.I_state = u0 * s.Ti / s.K;  // the integral part holds the output
  return y0;
}

}  // namespace pidlab
