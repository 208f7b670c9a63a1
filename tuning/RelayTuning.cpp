#include "tuning/RelayTuning.h"

#include <cmath>
#include <memory>
#include <numbers>

#include "engine/NumberText.h"
#include "engine/Relay.h"
#include "engine/SettingRules.h"
#include "tuning/Robustness.h"
#include "tuning/TableWarnings.h"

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

namespace {

// The cycle that gives the result: after a converged end, the mean of the
// converged cycle and those after it (with noise a later cycle may miss the
// 2 % by itself, and the mean is the steadier estimate); otherwise the last
// cycle, if it converged.
struct ResultCycle {
  std::string refusal;
  double amplitude = 0, period = 0;
  std::optional<std::complex<double>> point;  // the mean measured point, if every cycle has one
};

ResultCycle MeanOf(const RelayState& r, int32_t from, int32_t to) {
  ResultCycle c;
  std::complex<double> point = 0;
  bool all = true;
  for (int32_t i = from; i < to; ++i) {
    const RelayCycle& k = r.cycles[static_cast<size_t>(i)];
    c.period += k.period;
    c.amplitude += k.amplitude;
    point += std::complex<double>(k.point_re, k.point_im);
    all = all && k.has_point;
  }
  const double n = to - from;
  c.period /= n;
  c.amplitude /= n;
  if (all) c.point = point / n;
  return c;
}

ResultCycle CycleOf(const RelayState& r) {
  const RelayCycle* last = LastRelayCycle(r);
  if (r.running || !last) {
    return {r.running ? "the experiment is still running" : "no whole cycle was recorded", 0, 0, {}};
  }
  if (r.end == RelayEnd::Converged && r.first_converged >= 0 && r.first_converged < r.n_cycles) {
    return MeanOf(r, r.first_converged, r.n_cycles);
  }
  if (!last->converged) return {"the cycle did not converge", 0, 0, {}};
  return MeanOf(r, r.n_cycles - 1, r.n_cycles);
}

// The phase lag of ProcessGain in radians, unwound: the whole delay of the
// line and the tick, tau/h + 1 samples, is taken off before the argument is
// read, so that what is left lies within half a turn.
double PhaseLag(const DiscreteLoop& loop, double tau, double theta) {
  const double delay = theta * (1 + tau / loop.h);
  const std::complex<double> rest = ProcessGain(loop, theta) * std::polar(1.0, delay);
  return delay - std::arg(rest);
}

constexpr int kFitSteps = 60;
// The lag T searched over this range of h, in log steps.
constexpr double kLeastLag = 1e-3, kMostLag = 1e7;

}  // namespace

UltimatePoint UltimateFromRelay(const RelayState& r) {
  const ResultCycle c = CycleOf(r);
  if (!c.refusal.empty()) return {c.refusal, 0, 0};
  return UltimateFromCycle(EffectiveRelayAmplitude(r.set), r.set.eps, c.amplitude, c.period);
}

std::complex<double> RelayProcessPoint(double d, double eps, double amplitude_pp) {
  const double a = amplitude_pp / 2;
  const double ratio = eps / a;
  return -(std::numbers::pi * a / (4 * d)) * std::complex<double>(std::sqrt(1 - ratio * ratio), ratio);
}

SettledStretch MeasureSettled(std::span<const double> u, std::span<const double> y) {
  SettledStretch st;
  if (u.empty() || y.size() < 2) return st;
  for (double v : u) st.u += v;
  st.u /= static_cast<double>(u.size());
  for (double v : y) st.y += v;
  st.y /= static_cast<double>(y.size());
  // From successive differences, which a slow drift of a stretch not quite
  // settled hardly touches: the difference of two independent draws has
  // twice the variance.
  double sq = 0;
  for (size_t i = 1; i < y.size(); ++i) sq += (y[i] - y[i - 1]) * (y[i] - y[i - 1]);
  st.y_deviation = std::sqrt(sq / (2.0 * static_cast<double>(y.size() - 1)));
  return st;
}

double HysteresisFromNoise(const SettledStretch& before) {
  return kHysteresisDeviations * before.y_deviation;
}

StaticGain RelayStaticGain(const RelayState& r, const std::optional<SettledStretch>& before, char sep) {
  StaticGain g;
  const int32_t from = r.first_converged >= 0 ? r.first_converged : 0;
  double t = 0, sy = 0, su = 0;
  for (int32_t i = from; i < r.n_cycles; ++i) {
    const RelayCycle& c = r.cycles[static_cast<size_t>(i)];
    t += c.period;
    sy += c.mean_y * c.period;
    su += c.mean_u * c.period;
  }
  if (t <= 0) return g;
  const double u = su / t, y = sy / t;
  // The mean output must move by this part of the relay's amplitude for the
  // two operating points to give a gain.
  constexpr double kLeastShift = 0.05;
  auto num = [sep](double v) { return FormatGeneral(v, 4, sep); };
  if (before && std::abs(u - before->u) > kLeastShift * EffectiveRelayAmplitude(r.set)) {
    g.k0 = (y - before->y) / (u - before->u);
    g.offset = before->y - g.k0 * before->u;
    g.offset_measured = true;
    g.source = "static gain " + num(g.k0) +
               " from the operating points before the relay (u = " + num(before->u) +
               " V, y = " + num(before->y) + " V) and over its cycles (u = " + num(u) + " V, y = " + num(y) +
               " V); offset y at u = 0 measured: " + num(g.offset) + " V";
    return g;
  }
  if (u != 0) g.k0 = y / u;
  g.source = "static gain " + num(g.k0) + " = mean y / mean u over the cycles, assuming 0 V out at 0 V in " +
             "(offset not measured: the relay's mean output equals the one before it; a bias away from the " +
             "settled output measures it)";
  return g;
}

RelayModel FitModelToPoint(std::complex<double> G, double w, double k0, const PredictionSetup& setup) {
  RelayModel m;
  const double h = setup.h;
  const double theta = w * h;
  if (!std::isfinite(std::abs(G)) || !(std::abs(G) > 0) || !Positive(w) || !(theta < std::numbers::pi) ||
      !Positive(k0)) {
    m.refusal = "no model: the point, its frequency and the static gain must be positive and finite";
    return m;
  }
  auto s = std::make_unique<ControllerState>();
  auto loop_of = [&](double T, double tau) {
    SetUpLoop(*s, {k0, T, 0, tau}, 1, 1, 0, setup);
    return DiscreteLoopOf(*s);
  };
  const double target_lag = std::numbers::pi - std::atan2(-G.imag(), -G.real());
  const double max_tau = (kMaxDeadTimeSamples - 1) * h;
  // T from the magnitude for a given tau: |G| falls as T grows.
  auto lag_for = [&](double tau) {
    double lo = std::log(kLeastLag * h), hi = std::log(kMostLag * h);
    for (int i = 0; i < kFitSteps; ++i) {
      const double mid = 0.5 * (lo + hi);
      (std::abs(ProcessGain(loop_of(std::exp(mid), tau), theta)) > std::abs(G) ? lo : hi) = mid;
    }
    return std::exp(0.5 * (lo + hi));
  };
  if (std::abs(ProcessGain(loop_of(kLeastLag * h, 0), theta)) <= std::abs(G)) {
    m.refusal = "no model: the measured gain is not below the static gain";
    return m;
  }
  // tau from the phase: the lag grows with the dead time.
  double lo = 0, hi = max_tau;
  if (PhaseLag(loop_of(lag_for(0), 0), 0, theta) >= target_lag) {
    hi = 0;  // the tick's own delays lag this much already: no dead time
  } else if (PhaseLag(loop_of(lag_for(hi), hi), hi, theta) < target_lag) {
    m.refusal = "no model: the dead time would exceed the simulator's line";
    return m;
  }
  for (int i = 0; i < kFitSteps && hi > 0; ++i) {
    const double mid = 0.5 * (lo + hi);
    (PhaseLag(loop_of(lag_for(mid), mid), mid, theta) < target_lag ? lo : hi) = mid;
  }
  m.tau = 0.5 * (lo + hi);
  m.T = lag_for(m.tau);
  m.k0 = k0;
  m.L = BoxDeadTime(m.tau, setup);
  const std::optional<SampledUltimate> u = UltimateOfLoop(loop_of(m.T, m.tau));
  if (!u) {
    m.refusal = "no model: its sampled loop has no ultimate point";
    return m;
  }
  m.Ku = u->Ku;
  m.Pu = u->Pu;
  return m;
}

std::vector<RuleProposal> UltimateRules(double Ku, double Pu) {
  return {
      {"ZN frequency PID", 0.6 * Ku, Pu / 2, Pu / 8},
      {"ZN frequency PI", 0.45 * Ku, Pu / 1.2, 0},
      {"Tyreus-Luyben PI", Ku / 3.2, 2.2 * Pu, 0},
      {"Tyreus-Luyben PID", Ku / 2.2, 2.2 * Pu, Pu / 6.3},
  };
}

RelayProposals ProposeFromRelay(const RelayState& r, const std::optional<SettledStretch>& before,
                                const PredictionSetup& setup, char sep) {
  RelayProposals p;
  const ResultCycle c = CycleOf(r);
  if (!c.refusal.empty()) {
    p.refusal = c.refusal;
    return p;
  }
  const double d = EffectiveRelayAmplitude(r.set);
  p.describing = UltimateFromCycle(d, r.set.eps, c.amplitude, c.period);
  if (!p.describing.refusal.empty()) {
    p.refusal = p.describing.refusal;
    return p;
  }
  p.gain = RelayStaticGain(r, before, sep);
  p.warnings.push_back(p.gain.source);
  // The cycle's own fundamentals where it kept them; the describing function's
  // point assumes a sinusoidal y and misses by the harmonics.
  const std::complex<double> point = c.point.value_or(RelayProcessPoint(d, r.set.eps, c.amplitude));
  if (!c.point) {
    p.warnings.push_back(
        "the cycle outlasted the samples kept for its fundamentals: the model goes through "
        "the describing function's point, which assumes a sinusoidal y");
  }
  p.model = FitModelToPoint(point, 2 * std::numbers::pi / c.period, p.gain.k0, setup);
  if (!p.model.refusal.empty()) {
    p.refusal = p.model.refusal;
    return p;
  }
  if (p.model.tau == 0) {
    p.warnings.push_back(
        "the measured point lags no more than the loop's own tick: the model has no dead time");
  }
  std::vector<RuleProposal> rules = UltimateRules(p.model.Ku, p.model.Pu);
  const RuleSet classic = ClassicRules(p.model.k0, p.model.L, p.model.T);
  if (classic.ok) rules.insert(rules.end(), classic.rules.begin(), classic.rules.end());
  p.rows = PredictRules(p.model.k0, p.model.L, p.model.T, rules, setup);
  for (std::vector<std::string> more :
       {SamplingWarnings(setup, p.model.L, p.model.T, sep), FragileRowWarnings(p.rows, sep)}) {
    p.warnings.insert(p.warnings.end(), more.begin(), more.end());
  }
  return p;
}

}  // namespace pidlab
