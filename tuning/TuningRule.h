#pragma once
// Controller settings from the identified model k0 e^(-L s) / (1 + T s): the
// tuning rule (a fraction c_K of an approximated critical loop gain) and the
// second-order approximation designed by pole placement.

#include <cstdint>
#include <optional>

#include "engine/ControllerState.h"
#include "tuning/PolePlacement.h"
#include "tuning/StepTestBox.h"

namespace pidlab {

// The pure rule. mode selects the critical-gain approximation (0, 1 or 2; any
// other value is taken as 0). Refused with a box for no model (all zero),
// k0, L or T of 0, a loop gain k0*K of 0, and results that are not finite.
PidProposal TuningRule(double k0, double L, double T, int32_t mode, double c_K, double sig, double a_load,
                       double a_d, double e_d);

// The factors the tuning reads from its fields at each run.
struct TuningFactors {
  double c_K = 0.4;
  double sig = 0.5;
  double a_load = 0;         // used unless auto_a_load
  bool auto_a_load = false;  // a_load = f_aggr / (L/T + f_aggr)
};

struct TuningResult {
  PidProposal pid;
  // With auto_a_load: the a_load used, for its field; set also when the rule
  // itself then refuses, never when it cannot be computed.
  std::optional<double> a_load_shown;
};

// The tuning run by the analysis and by "Recalculate": stores c_K, takes the
// automatic a_load if asked, and runs the rule on the stored model with the
// stored mode, a_d and e_d. Nothing else in the state changes.
TuningResult ProposeTuning(ControllerState& s, const TuningFactors& f);

// "Recalculate" may run: a record exists and no test is running. Otherwise
// the window shows FinishFirstBox().
bool StepTestFinished(const ControllerState& s);

// The "appr" button: the next critical-gain approximation, 0, 1, 2, 0, ...
void NextKcApprMode(ControllerState& s);

// The second-order model k0 / (1 + Tp s + a2 s^2) whose denominator matches
// (1 + T s) e^(L s) up to s^2: Tp = L + T, a2 = (Tp^2 - T^2) / 2.
struct SecondOrderModel {
  bool ok = false;  // false: no model; box says why
  double k0 = 0, Tp = 0, a2 = 0;
  // ok: "k0=", "Tp=", "a2=" (3, 4, 4 significant digits) and four blanks,
  // colours kept; otherwise the refusal.
  StepBox box;
};
SecondOrderModel Approximate2(double k0, double L, double T, char decimal_sep);

// "Approx2" after the design fields were read: the pole placement for the
// approximation with f = b_l.
PidProposal DesignForApproximation(const SecondOrderModel& m, double wn, double zeta, double alfa,
                                   double b_l);

}  // namespace pidlab
