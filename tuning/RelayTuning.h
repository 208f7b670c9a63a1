#pragma once
// From a relay experiment's limit cycle to controller settings. The
// describing function of a relay with amplitude d and hysteresis eps, for a
// sinusoid of amplitude a at its input, is N(a) = 4 d / (pi a) at the phase
// -asin(eps/a); the cycle sits where G(i w) = -1/N(a), which for eps = 0 is
// the ultimate point: Ku = 4 d / (pi sqrt(a^2 - eps^2)), Pu = the period.

#include <string>
#include <vector>

#include "engine/RelayState.h"
#include "tuning/PredictedResponse.h"
#include "tuning/RuleTable.h"

namespace pidlab {

struct UltimatePoint {
  std::string refusal;  // non-empty: no result, and why
  double Ku = 0;        // ultimate gain, V per V
  double Pu = 0;        // ultimate period, s
};

// d the relay amplitude (V), eps its hysteresis (V), amplitude_pp the
// peak-to-peak amplitude of y (V), period the cycle's period (s). Refused when
// the half amplitude does not exceed eps or a value is not positive and finite.
UltimatePoint UltimateFromCycle(double d, double eps, double amplitude_pp, double period);

// The amplitude that acted: half the distance of the two levels after the
// output limits.
double EffectiveRelayAmplitude(const RelaySettings& set);

// The ultimate point of a finished experiment: after a converged end, from
// the mean of the converged cycle and the cycles run after it; otherwise from
// the last cycle, refused when that one is not converged or there is none.
UltimatePoint UltimateFromRelay(const RelayState& r);

// Static gain from the mean levels over the whole cycles after convergence
// (all of them if none converged): mean y / mean u, for a process whose
// output is 0 at 0 V in. 0 when the mean output is 0.
double RelayStaticGain(const RelayState& r);

// Ziegler-Nichols frequency response PID (0.6 Ku, Pu/2, Pu/8) and PI
// (0.45 Ku, Pu/1.2), Tyreus-Luyben PI (Ku/3.2, 2.2 Pu) and PID (Ku/2.2,
// 2.2 Pu, Pu/6.3).
std::vector<RuleProposal> UltimateRules(double Ku, double Pu);

// The model k0 e^(-L s)/(1 + T s) through the ultimate point: its gain at
// wu = 2 pi/Pu is 1/Ku, k0 Ku / sqrt(1 + (wu T)^2) = 1, and its phase -pi,
// wu L + atan(wu T) = pi. Refused when k0 Ku <= 1 (no lag would fit) or a
// value is not positive and finite.
struct FopdtFit {
  std::string refusal;
  double k0 = 0, L = 0, T = 0;
};
FopdtFit FitFopdtToUltimate(double Ku, double Pu, double k0);

// The rows of the rule table for a relay experiment: the rules above, then
// the classic rules on the fitted model, each with the predicted response of
// the fitted model. Empty rows and the refusal when there is no model.
struct RelayProposals {
  std::string refusal;
  FopdtFit model;
  std::vector<RuleRow> rows;
};
RelayProposals ProposeFromUltimate(const UltimatePoint& up, double k0, const PredictionSetup& setup);

}  // namespace pidlab
