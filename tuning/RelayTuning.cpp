#include "tuning/RelayTuning.h"

#include <algorithm>
#include <cmath>
#include <limits>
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
  std::optional<std::complex<double>> point;   // the mean measured point, if every cycle has one
  std::optional<std::complex<double>> point3;  // the same at 3 w
};

constexpr double kThirdHarmonicPeriods = 0.05;

ResultCycle MeanOf(const RelayState& r, int32_t from, int32_t to) {
  ResultCycle c;
  std::complex<double> point = 0, point3 = 0;
  bool all = true, all3 = true;
  for (int32_t i = from; i < to; ++i) {
    const RelayCycle& k = r.cycles[static_cast<size_t>(i)];
    c.period += k.period;
    c.amplitude += k.amplitude;
    point += std::complex<double>(k.point_re, k.point_im);
    point3 += std::complex<double>(k.point3_re, k.point3_im);
    all = all && k.has_point;
    all3 = all3 && k.has_point3;
  }
  const double n = to - from;
  c.period /= n;
  c.amplitude /= n;
  if (all) c.point = point / n;
  if (!all || !all3) return c;
  // The third harmonic is small against the noise on a fast cycle: it is
  // averaged over every cycle after the first whose period is the result's
  // within kThirdHarmonicPeriods (at least the result's cycles).
  int32_t used = 0;
  point3 = 0;
  for (int32_t i = std::min<int32_t>(from, 1); i < to; ++i) {
    const RelayCycle& k = r.cycles[static_cast<size_t>(i)];
    const bool own = i >= from;
    if (!own && (!k.has_point3 || std::abs(k.period - c.period) > kThirdHarmonicPeriods * c.period)) continue;
    point3 += std::complex<double>(k.point3_re, k.point3_im);
    ++used;
  }
  c.point3 = point3 / static_cast<double>(used);
  return c;
}

ResultCycle CycleOf(const RelayState& r) {
  const RelayCycle* last = LastRelayCycle(r);
  if (r.running || !last) {
    return {r.running ? "the experiment is still running" : "no whole cycle was recorded", 0, 0, {}, {}};
  }
  if (r.end == RelayEnd::Converged && r.first_converged >= 0 && r.first_converged < r.n_cycles) {
    return MeanOf(r, r.first_converged, r.n_cycles);
  }
  if (!last->converged) return {"the cycle did not converge", 0, 0, {}, {}};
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

constexpr int kFitSteps = 44;
constexpr int kRatioSteps = 20;
constexpr int kRatioGrid = 12;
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

namespace {

std::string Settledness(const SettledStretch& st, char sep) {
  auto num = [sep](double v) { return FormatGeneral(v, 3, sep); };
  return "standard deviation of y_f " + num(st.y_spread) + " V against " + num(st.y_deviation) +
         " V of noise (settled: at most " + num(kSettledSpread) + " times the noise, or " +
         num(kLeastSpread) + " V)";
}

}  // namespace

std::vector<std::string> WatchLines(const RelayState& r, double h, char sep) {
  if (!r.has_before) return {};
  auto num = [sep](double v) { return FormatGeneral(v, 4, sep); };
  const SettledStretch& st = r.before;
  const std::string stretch = std::to_string(st.ticks) + " ticks (" + num(st.ticks * h) + " s)";
  if (!st.settled) {
    return {"y did not settle within " + num(r.watched) + " s: over its last " + stretch + ", " +
            Settledness(st, sep)};
  }
  std::vector<std::string> lines;
  if (r.set.measure_eps) {
    lines.push_back("hysteresis " + num(r.set.eps) + " V: " + num(kHysteresisDeviations) +
                    " standard deviations of y_f's noise (" + num(st.y_deviation) + " V) over " + stretch +
                    " settled before the relay switched");
  }
  if (r.set.measure_u0) {
    lines.push_back("bias " + num(r.set.u0) + " V: the mean output over " +
                    (r.set.measure_eps ? "the same ticks" : stretch + " settled before the relay switched"));
  }
  return lines;
}

std::string WatchProgressText(const RelayState& r, double h, char sep) {
  auto num = [sep](double v) { return FormatGeneral(v, 3, sep); };
  std::string text = "Watching y for a settled stretch of " + std::to_string(r.stretch) + " ticks (" +
                     num(r.stretch * h) + " s), at most " + num(r.watch_limit) + " s: " + num(r.watched) +
                     " s so far";
  if (r.has_before) text += "; " + Settledness(r.before, sep);
  return text + ".";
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

namespace {

// The fit of k0 e^(-tau s)/((1 + T s)(1 + ratio T s)) through the measured
// point for one ratio of the lags: T from the magnitude, tau from the phase.
class PointFit {
 public:
  PointFit(std::complex<double> G, double w, double k0, const PredictionSetup& setup)
      : G_(G), k0_(k0), setup_(setup), theta_(w * setup.h), s_(std::make_unique<ControllerState>()) {}

  DiscreteLoop Loop(double T, double ratio, double tau) const {
    SetUpLoop(*s_, {k0_, T, ratio * T, tau}, 1, 1, 0, setup_);
    return DiscreteLoopOf(*s_);
  }
  double Theta() const { return theta_; }
  double TargetLag() const { return std::numbers::pi - std::atan2(-G_.imag(), -G_.real()); }
  // Even the shortest lag passes more than the measured gain.
  bool BelowStaticGain() const {
    return std::abs(ProcessGain(Loop(kLeastLag * setup_.h, 0, 0), theta_)) > std::abs(G_);
  }
  double MaxTau() const { return (kMaxDeadTimeSamples - 1) * setup_.h; }

  // T from the magnitude for a given tau: |G| falls as T grows.
  double LagFor(double tau, double ratio) const {
    double lo = std::log(kLeastLag * setup_.h), hi = std::log(kMostLag * setup_.h);
    for (int i = 0; i < kFitSteps; ++i) {
      const double mid = 0.5 * (lo + hi);
      (std::abs(ProcessGain(Loop(std::exp(mid), ratio, tau), theta_)) > std::abs(G_) ? lo : hi) = mid;
    }
    return std::exp(0.5 * (lo + hi));
  }
  double LagAt(double tau, double ratio, double theta) const {
    return PhaseLag(Loop(LagFor(tau, ratio), ratio, tau), tau, theta);
  }
  // The lags alone, without dead time, lag the point at least as much.
  bool LagsAloneSuffice(double ratio) const { return LagAt(0, ratio, theta_) >= TargetLag(); }

  struct Fit {
    double T = 0, tau = 0;
  };
  // tau from the phase: the lag grows with the dead time. None when the
  // dead time would exceed the simulator's line.
  std::optional<Fit> Through(double ratio) const {
    double lo = 0, hi = MaxTau();
    if (LagsAloneSuffice(ratio)) {
      hi = 0;  // the tick's own delays lag this much already: no dead time
    } else if (LagAt(hi, ratio, theta_) < TargetLag()) {
      return std::nullopt;
    }
    for (int i = 0; i < kFitSteps && hi > 0; ++i) {
      const double mid = 0.5 * (lo + hi);
      (LagAt(mid, ratio, theta_) < TargetLag() ? lo : hi) = mid;
    }
    const double tau = 0.5 * (lo + hi);
    return Fit{LagFor(tau, ratio), tau};
  }

 private:
  std::complex<double> G_;
  double k0_;
  PredictionSetup setup_;
  double theta_;
  std::unique_ptr<ControllerState> s_;
};

// The ratio of the second lag to the first that brings the model nearest the
// point G3 measured at 3 w, in magnitude and phase alike (the distance of the
// logarithms): more of the second lag and less dead time lags less and passes
// less at the higher frequency. Between 0 (first order) and the ratio at which
// the dead time reaches 0, so that the fundamental's point is always met.
double LagRatio(const PointFit& fit, std::complex<double> G3) {
  const double theta3 = 3 * fit.Theta();
  if (!(theta3 < std::numbers::pi)) return 0;
  const double measured_lag = -std::arg(G3), measured_log = std::log(std::abs(G3));
  auto miss = [&](double ratio) {
    const std::optional<PointFit::Fit> f = fit.Through(ratio);
    if (!f) return std::numeric_limits<double>::infinity();
    const DiscreteLoop loop = fit.Loop(f->T, ratio, f->tau);
    const double lag = PhaseLag(loop, f->tau, theta3);
    // The measured lag on the turn nearest the model's.
    const double dphase = std::remainder(measured_lag - lag, 2 * std::numbers::pi);
    const double dlog = measured_log - std::log(std::abs(ProcessGain(loop, theta3)));
    return dphase * dphase + dlog * dlog;
  };
  double most = 1;
  if (fit.LagsAloneSuffice(1)) {
    double lo = 0, hi = 1;
    for (int i = 0; i < kRatioSteps; ++i) {
      const double mid = 0.5 * (lo + hi);
      (fit.LagsAloneSuffice(mid) ? hi : lo) = mid;
    }
    most = lo;
  }
  // A coarse look over the range, then golden section around its best.
  int best = 0;
  double best_miss = miss(0);
  for (int i = 1; i <= kRatioGrid; ++i) {
    const double m = miss(most * i / kRatioGrid);
    if (m < best_miss) best_miss = m, best = i;
  }
  double lo = most * std::max(0, best - 1) / kRatioGrid,
         hi = most * std::min(kRatioGrid, best + 1) / kRatioGrid;
  const double g = (std::sqrt(5.0) - 1) / 2;
  double x1 = hi - g * (hi - lo), x2 = lo + g * (hi - lo);
  double m1 = miss(x1), m2 = miss(x2);
  for (int i = 0; i < kRatioSteps; ++i) {
    if (m1 < m2) {
      hi = x2, x2 = x1, m2 = m1, x1 = hi - g * (hi - lo), m1 = miss(x1);
    } else {
      lo = x1, x1 = x2, m1 = m2, x2 = lo + g * (hi - lo), m2 = miss(x2);
    }
  }
  const double x = 0.5 * (lo + hi);
  return miss(x) <= best_miss ? x : most * best / kRatioGrid;
}

}  // namespace

RelayModel FitModelToPoint(std::complex<double> G, double w, double k0, const PredictionSetup& setup,
                           std::optional<std::complex<double>> G3) {
  RelayModel m;
  const double h = setup.h;
  if (!std::isfinite(std::abs(G)) || !(std::abs(G) > 0) || !Positive(w) || !(w * h < std::numbers::pi) ||
      !Positive(k0)) {
    m.refusal = "no model: the point, its frequency and the static gain must be positive and finite";
    return m;
  }
  const PointFit fit(G, w, k0, setup);
  if (!fit.BelowStaticGain()) {
    m.refusal = "no model: the measured gain is not below the static gain";
    return m;
  }
  const double ratio = G3 && std::isfinite(std::abs(*G3)) && std::abs(*G3) > 0 ? LagRatio(fit, *G3) : 0;
  const std::optional<PointFit::Fit> f = fit.Through(ratio);
  if (!f) {
    m.refusal = "no model: the dead time would exceed the simulator's line";
    return m;
  }
  m.k0 = k0;
  m.tau = f->tau;
  m.T1 = f->T;
  m.T2 = ratio * f->T;
  // The simulator takes a lag below its least as that least: the same process.
  if (RuleLag(m.T2) <= RuleLag(0)) m.T2 = 0;
  // The rules read a first-order lag: the second one goes over by the half rule.
  m.T = m.T1 + m.T2 / 2;
  m.L = BoxDeadTime(m.tau + m.T2 / 2, setup);
  const std::optional<SampledUltimate> u = UltimateOfLoop(fit.Loop(m.T1, ratio, m.tau));
  if (!u) {
    m.refusal = "no model: its sampled loop has no ultimate point";
    return m;
  }
  m.Ku = u->Ku;
  m.Pu = u->Pu;
  return m;
}

std::string RelayModelText(const RelayModel& m, char sep) {
  auto num = [sep](double v) { return FormatGeneral(v, 4, sep); };
  const std::string first_order = "L = " + num(m.L) + " s (process dead time " +
                                  num(m.T2 > 0 ? m.tau + m.T2 / 2 : m.tau) + " s), T = " + num(m.T) + " s";
  if (m.T2 <= 0) return "k0 = " + num(m.k0) + ", " + first_order;
  return "k0 = " + num(m.k0) + ", T1 = " + num(m.T1) + " s, T2 = " + num(m.T2) + " s, dead time " +
         num(m.tau) + " s; as a first-order lag by the half rule, " + first_order;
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
  p.model = FitModelToPoint(point, 2 * std::numbers::pi / c.period, p.gain.k0, setup, c.point3);
  if (!p.model.refusal.empty()) {
    p.refusal = p.model.refusal;
    return p;
  }
  auto num = [sep](double v) { return FormatGeneral(v, 4, sep); };
  if (p.model.T2 > 0) {
    p.warnings.push_back("the third harmonics make the model second-order (T1 = " + num(p.model.T1) +
                         " s, T2 = " + num(p.model.T2) + " s, dead time " + num(p.model.tau) +
                         " s); the rules and their predictions read it as a first-order lag by the half "
                         "rule, T = T1 + T2/2, dead time tau + T2/2");
  } else if (p.model.tau == 0) {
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
