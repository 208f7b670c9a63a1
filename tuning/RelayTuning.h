#pragma once
// From a relay experiment's limit cycle to controller settings. The
// describing function of a relay with amplitude d and hysteresis eps, for a
// sinusoid of amplitude a at its input, is N(a) = 4 d / (pi a) at the phase
// -asin(eps/a); the cycle sits where G(i w) = -1/N(a). Only for eps = 0 is
// that the ultimate point; with hysteresis it lies at a lower frequency, off
// the negative real axis, so the ultimate point is taken from a model fitted
// through the measured point and the static gain.

#include <complex>
#include <optional>
#include <string>
#include <vector>

#include "engine/RelayState.h"
#include "engine/SettledStretch.h"
#include "tuning/PredictedResponse.h"
#include "tuning/RuleTable.h"

namespace pidlab {

struct UltimatePoint {
  std::string refusal;  // non-empty: no result, and why
  double Ku = 0;        // ultimate gain, V per V
  double Pu = 0;        // ultimate period, s
};

// The raw describing-function values Ku = 4 d/(pi sqrt(a^2 - eps^2)) and
// Pu = the period: d the relay amplitude (V), eps its hysteresis (V),
// amplitude_pp the peak-to-peak amplitude of y (V), period the cycle's
// period (s). Refused when
// the half amplitude does not exceed eps or a value is not positive and finite.
UltimatePoint UltimateFromCycle(double d, double eps, double amplitude_pp, double period);

// The amplitude that acted: half the distance of the two levels after the
// output limits.
double EffectiveRelayAmplitude(const RelaySettings& set);

// The ultimate point of a finished experiment: after a converged end, from
// the mean of the converged cycle and the cycles run after it; otherwise from
// the last cycle, refused when that one is not converged or there is none.
UltimatePoint UltimateFromRelay(const RelayState& r);

// Ziegler-Nichols frequency response PID (0.6 Ku, Pu/2, Pu/8) and PI
// (0.45 Ku, Pu/1.2), Tyreus-Luyben PI (Ku/3.2, 2.2 Pu) and PID (Ku/2.2,
// 2.2 Pu, Pu/6.3).
std::vector<RuleProposal> UltimateRules(double Ku, double Pu);

// The point of the process's frequency response the cycle measures: the
// relay with hysteresis has the describing function
// N(a) = (4 d/(pi a)) (sqrt(1 - (eps/a)^2) - j eps/a), and the cycle sits
// where G(j w) = -1/N(a) = -(pi a/(4 d)) (sqrt(1 - (eps/a)^2) + j eps/a), at
// w = 2 pi/P. That G is the process as the loop's tick sees it, its own
// delays included.
std::complex<double> RelayProcessPoint(double d, double eps, double amplitude_pp);

// What the watch before the relay measured, in words: the hysteresis and the
// bias it gave and the stretch they come from, or, when y did not settle,
// how far it was from settled; a line each. None when nothing was watched.
std::vector<std::string> WatchLines(const RelayState& r, double h, char decimal_sep);
// While watching: how long the stretch is and how it stands.
std::string WatchProgressText(const RelayState& r, double h, char decimal_sep);

// The static gain of the process and its offset (y at u = 0) and how they
// were found: from the operating points before and during the relay when
// its mean output differs from the one before by enough to measure, else the
// mean y over the mean u of the cycles with the offset taken as 0.
struct StaticGain {
  double k0 = 0;
  double offset = 0;
  bool offset_measured = false;
  std::string source;  // in words, for the warnings
};
StaticGain RelayStaticGain(const RelayState& r, const std::optional<SettledStretch>& before,
                           char decimal_sep);

// The model k0 e^(-tau s)/((1 + T1 s)(1 + T2 s)) whose sampled loop passes
// through the measured point G at w, with k0 given: T1 from the magnitude and
// the process dead time tau from the phase of ProcessGain at w h
// (tuning/Robustness.h). With the point G3 at 3 w (the third harmonics), T2
// is chosen so that the model's phase there is G3's: a first-order model
// through one point cannot tell a dead time from a second lag, and far below
// the ultimate frequency it puts that frequency too low on a process with
// little dead time. Without G3, or where G3 lags as much as a first-order
// model or more, T2 = 0. T and L are the first-order lag the rules read (the
// half rule: T = T1 + T2/2, L the box's L for tau + T2/2, BoxDeadTime); Ku
// and Pu the exact ultimate point of the model's sampled loop. Refused when
// the point lies beyond the static gain.
struct RelayModel {
  std::string refusal;
  double k0 = 0, L = 0, T = 0, tau = 0;
  double T1 = 0, T2 = 0;
  double Ku = 0, Pu = 0;
};
// The model in words: "k0 = 1, L = 1.3 s (process dead time 1 s), T = 2 s",
// for a second-order one its lags and dead time, then the first-order lag
// the rules read.
std::string RelayModelText(const RelayModel& m, char decimal_sep);
RelayModel FitModelToPoint(std::complex<double> G, double w, double k0, const PredictionSetup& setup,
                           std::optional<std::complex<double>> G3 = std::nullopt);

// Everything a finished experiment gives: the raw describing-function values,
// the static gain, the model through the measured point (the ratio of the
// fundamentals of y_f and u over the converged cycles, which for a periodic
// cycle is exact; the describing function's point only for a cycle too long
// to keep) with its sampled
// loop's ultimate point, the rows of the rule table (the ultimate-point rules
// on the model's Ku, Pu, then the classic rules on the model, each with its
// predicted response) and the warnings in words.
struct RelayProposals {
  std::string refusal;
  UltimatePoint describing;  // 4 d/(pi sqrt(a^2 - eps^2)) and the period
  StaticGain gain;
  RelayModel model;
  std::vector<RuleRow> rows;
  std::vector<std::string> warnings;
};
RelayProposals ProposeFromRelay(const RelayState& r, const std::optional<SettledStretch>& before,
                                const PredictionSetup& setup, char decimal_sep);

}  // namespace pidlab
