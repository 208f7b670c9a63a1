#include "tuning/RelayTuning.h"

#include <cmath>
#include <numbers>

#include "engine/Relay.h"

namespace pidlab {

namespace {

bool Positive(double v) {
  return std::isfinite(v) && v > 0;
}

}  // namespace

UltimatePoint UltimateFromCycle(double d, double eps, double amplitude_pp, double period) {
  UltimatePoint up;
  if (!Positive(d) || !Positive(amplitude_pp) || !Positive(period) || !std::isfinite(eps)) {
    up.refusal = "no cycle to evaluate";
    return up;
  }
  const double a = amplitude_pp / 2;
  if (a <= std::fabs(eps)) {
    up.refusal = "the cycle is not larger than the hysteresis";
    return up;
  }
  up.Ku = 4 * d / (std::numbers::pi * std::sqrt(a * a - eps * eps));
  up.Pu = period;
  return up;
}

double EffectiveRelayAmplitude(const RelaySettings& set) {
  return (RelayLevel(set, true) - RelayLevel(set, false)) / 2;
}

UltimatePoint UltimateFromRelay(const RelayState& r) {
  const RelayCycle* last = LastRelayCycle(r);
  if (r.running || !last) {
    UltimatePoint up;
    up.refusal = r.running ? "the experiment is still running" : "no whole cycle was recorded";
    return up;
  }
  if (r.end == RelayEnd::Converged && r.first_converged >= 0 && r.first_converged < r.n_cycles) {
    // The cycle that converged and those run after it, averaged: with noise
    // a later cycle may miss the 2 % by itself, and the mean of the three
    // is the steadier estimate.
    double period = 0, amplitude = 0;
    for (int32_t i = r.first_converged; i < r.n_cycles; ++i) {
      period += r.cycles[static_cast<size_t>(i)].period;
      amplitude += r.cycles[static_cast<size_t>(i)].amplitude;
    }
    const double n = r.n_cycles - r.first_converged;
    return UltimateFromCycle(EffectiveRelayAmplitude(r.set), r.set.eps, amplitude / n, period / n);
  }
  if (!last->converged) {
    UltimatePoint up;
    up.refusal = "the cycle did not converge";
    return up;
  }
  return UltimateFromCycle(EffectiveRelayAmplitude(r.set), r.set.eps, last->amplitude, last->period);
}

double RelayStaticGain(const RelayState& r) {
  const int32_t from = r.first_converged >= 0 ? r.first_converged : 0;
  double t = 0, sy = 0, su = 0;
  for (int32_t i = from; i < r.n_cycles; ++i) {
    const RelayCycle& c = r.cycles[static_cast<size_t>(i)];
    t += c.period;
    sy += c.mean_y * c.period;
    su += c.mean_u * c.period;
  }
  if (t <= 0 || su == 0) return 0;
  return sy / su;
}

std::vector<RuleProposal> UltimateRules(double Ku, double Pu) {
  return {
      {"ZN frequency PID", 0.6 * Ku, Pu / 2, Pu / 8},
      {"ZN frequency PI", 0.45 * Ku, Pu / 1.2, 0},
      {"Tyreus-Luyben PI", Ku / 3.2, 2.2 * Pu, 0},
      {"Tyreus-Luyben PID", Ku / 2.2, 2.2 * Pu, Pu / 6.3},
  };
}

FopdtFit FitFopdtToUltimate(double Ku, double Pu, double k0) {
  FopdtFit fit;
  if (!Positive(Ku) || !Positive(Pu) || !Positive(k0)) {
    fit.refusal = "no model: Ku, Pu and the static gain must be greater than 0";
    return fit;
  }
  const double loop = k0 * Ku;
  if (loop <= 1) {
    fit.refusal = "no model: the static gain times Ku must exceed 1";
    return fit;
  }
  const double wu = 2 * std::numbers::pi / Pu;
  const double wT = std::sqrt(loop * loop - 1);
  fit.k0 = k0;
  fit.T = wT / wu;
  fit.L = (std::numbers::pi - std::atan(wT)) / wu;
  return fit;
}

RelayProposals ProposeFromUltimate(const UltimatePoint& up, double k0, const PredictionSetup& setup) {
  RelayProposals p;
  if (!up.refusal.empty()) {
    p.refusal = up.refusal;
    return p;
  }
  p.model = FitFopdtToUltimate(up.Ku, up.Pu, k0);
  if (!p.model.refusal.empty()) {
    p.refusal = p.model.refusal;
    return p;
  }
  std::vector<RuleProposal> rules = UltimateRules(up.Ku, up.Pu);
  const RuleSet classic = ClassicRules(p.model.k0, p.model.L, p.model.T);
  if (classic.ok) rules.insert(rules.end(), classic.rules.begin(), classic.rules.end());
  p.rows = PredictRules(p.model.k0, p.model.L, p.model.T, rules, setup);
  return p;
}

}  // namespace pidlab
