#include "tuning/Robustness.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <numbers>
#include <vector>

#include "engine/SampleTick.h"
#include "engine/SettingRules.h"

namespace pidlab {

namespace {

using Complex = std::complex<double>;
constexpr double kPi = std::numbers::pi;

// The grid on (0, pi]: this many log-spaced points from the lowest angle up,
// dense enough for the lags and filters at every scale ...
constexpr int kLogPoints = 2000;
constexpr double kLogPointsPerDecade = 200;  // at the least
// ... and evenly spaced points, this many per half turn of the delay line's
// phase, so that no step turns the loop by more than pi/8.
constexpr int kPointsPerHalfTurn = 8;
// An arc of the winding count is split until it turns by less than this.
constexpr double kMaxTurn = kPi / 4;
constexpr int kMaxSplits = 40;
// Bisection and golden-section steps: past the double's resolution of theta.
constexpr int kRefineSteps = 60;
// Crossings refined: those whose interpolated margin is within these of the
// least one (gain margin: relative, and |L| up to 1 + this; phase margin:
// degrees), at most kMaxRefinedCrossings of them; as many peaks of |S|.
constexpr double kEstimateSlack = 0.05;
constexpr double kPhaseSlackDeg = 5;
constexpr size_t kMaxRefinedCrossings = 16;

// z - 1 on the unit circle without the cancellation of cos(theta) - 1.
Complex ZMinusOne(double theta) {
  return std::polar(2 * std::sin(theta / 2), theta / 2 + kPi / 2);
}

// (z - 1) L(z): finite at z = 1, where the integrator's pole sits.
Complex Process(const DiscreteLoop& l, double theta) {
  const Complex z = std::polar(1.0, theta);
  const Complex z_inv = std::conj(z);
  const Complex filter = (1 - l.a_y) * z / (z - l.a_y);
  // The simulator's state step driven by the inputs delay + 1 and delay + 2
  // ticks old; the measurement is its output state.
  const Complex lags =
      (l.phi * (l.g0x + l.g1x * z_inv) + (z - l.e1) * (l.g0y + l.g1y * z_inv)) / ((z - l.e1) * (z - l.e2));
  const Complex line = std::polar(1.0, -theta * (l.delay + 1));
  return filter * lags * line;
}

Complex IntegratorFreeLoop(const DiscreteLoop& l, double theta) {
  const Complex z = std::polar(1.0, theta);
  const Complex zm1 = ZMinusOne(theta);
  const Complex pid = l.K * (zm1 + (l.h / l.Ti) * z + (l.Td / l.h) * (1 - l.a_d) * zm1 * zm1 / (z - l.a_d));
  return pid * Process(l, theta);
}

// (z - 1)(1 + L(z)): the closed loop's characteristic polynomial divided by
// the open loop's poles other than z = 1, which all lie in [0, 1). The closed
// loop is stable when this turns by exactly half a turn, counterclockwise,
// from theta = 0 to pi (the argument principle, the other half of the circle
// mirroring this one).
Complex Characteristic(const DiscreteLoop& l, double theta) {
  return ZMinusOne(theta) + IntegratorFreeLoop(l, theta);
}

// The turn of Characteristic from a to b, splitting arcs that turn too far to
// follow; NaN where it passes through 0 or cannot be followed.
double Turn(const DiscreteLoop& l, double a, Complex ca, double b, Complex cb, int splits) {
  if (ca == 0.0 || cb == 0.0) return NAN;
  const double turn = std::arg(cb / ca);
  if (std::abs(turn) <= kMaxTurn) return turn;
  if (splits >= kMaxSplits) return NAN;
  const double m = 0.5 * (a + b);
  const Complex cm = Characteristic(l, m);
  return Turn(l, a, ca, m, cm, splits + 1) + Turn(l, m, cm, b, cb, splits + 1);
}

std::vector<double> Grid(const DiscreteLoop& l) {
  // Below the lowest angle |L| is past 1 for certain: the integrator's gain
  // K k0 h / (Ti theta) grows without bound there.
  const double k_process =
      std::abs((l.phi * (l.g0x + l.g1x) + (1 - l.e1) * (l.g0y + l.g1y)) / ((1 - l.e1) * (1 - l.e2)));
  const double crossing = std::abs(l.K) * k_process * l.h / l.Ti;
  const double lowest = std::isfinite(crossing) ? std::clamp(0.01 * crossing, 1e-300, 1e-6) : 1e-6;
  std::vector<double> grid{0};
  const double decades = std::log10(kPi / lowest);
  const int log_points = std::max(kLogPoints, static_cast<int>(kLogPointsPerDecade * decades));
  const double ratio = std::log(kPi / lowest) / (log_points - 1);
  for (int i = 0; i < log_points; ++i) grid.push_back(lowest * std::exp(ratio * i));
  const long even = static_cast<long>(kPointsPerHalfTurn) * (l.delay + 10);
  for (long i = 1; i <= even; ++i) grid.push_back(kPi * static_cast<double>(i) / even);
  for (double& theta : grid) theta = std::min(theta, kPi);
  grid.back() = kPi;
  // Two runs in order after the 0: merged, not sorted afresh.
  std::inplace_merge(grid.begin() + 1, grid.begin() + 1 + log_points, grid.end());
  grid.erase(std::unique(grid.begin(), grid.end()), grid.end());
  return grid;
}

// Root of f between a and b, where f changes sign.
template <typename F>
double Bisect(F f, double a, double b) {
  const bool fa = f(a) > 0;
  for (int i = 0; i < kRefineSteps; ++i) {
    const double m = 0.5 * (a + b);
    if ((f(m) > 0) == fa) {
      a = m;
    } else {
      b = m;
    }
  }
  return 0.5 * (a + b);
}

// Maximum of f on [a, b] by golden sections; returns its argument.
template <typename F>
double GoldenMax(F f, double a, double b) {
  const double g = (std::sqrt(5.0) - 1) / 2;
  double c = b - g * (b - a), d = a + g * (b - a);
  double fc = f(c), fd = f(d);
  for (int i = 0; i < kRefineSteps; ++i) {
    if (fc >= fd) {
      b = d;
      d = c;
      fd = fc;
      c = b - g * (b - a);
      fc = f(c);
    } else {
      a = c;
      c = d;
      fc = fd;
      d = a + g * (b - a);
      fd = f(d);
    }
  }
  return fc >= fd ? c : d;
}

// The phase lag that takes L to the negative real axis, degrees in [0, 360).
double Lag(Complex l) {
  return std::fmod(std::arg(l) + kPi, 2 * kPi) * 180 / kPi;
}

// A crossing between grid points i and i + 1 with a first estimate of its
// margin.
struct Crossing {
  size_t i;
  double estimate;
};

// The least margin of the crossings: the few whose estimates come within
// least estimate * (1 + relative) + absolute are refined by `exact`, which
// may find that a crossing gives none.
template <typename Exact>
std::optional<double> LeastOf(std::vector<Crossing> crossings, double relative, double absolute,
                              Exact exact) {
  std::sort(crossings.begin(), crossings.end(),
            [](const Crossing& a, const Crossing& b) { return a.estimate < b.estimate; });
  std::optional<double> least;
  for (size_t k = 0; k < crossings.size() && k < kMaxRefinedCrossings; ++k) {
    if (crossings[k].estimate > crossings[0].estimate * (1 + relative) + absolute) break;
    if (const std::optional<double> m = exact(crossings[k].i)) least = std::min(least.value_or(*m), *m);
  }
  return least;
}

}  // namespace

DiscreteLoop DiscreteLoopOf(const ControllerState& s) {
  DiscreteLoop l;
  l.h = RuleH(s.h);
  l.K = s.K;
  l.Ti = RuleTi(s.Ti);
  l.Td = RuleTd(s.Td);
  // The tick's filter factors, with its guards.
  l.a_d = std::exp(-l.h / (kFilterGuard + l.Td / RuleN(s.N)));
  l.a_y = std::exp(-l.h / (kFilterGuard + RuleNonNegative(s.Ty)));
  l.e1 = s.sim_e1;
  l.e2 = s.sim_e2;
  l.phi = s.sim_phi;
  l.g0x = s.sim_g0x;
  l.g1x = s.sim_g1x;
  l.g0y = s.sim_g0y;
  l.g1y = s.sim_g1y;
  l.delay = std::max(s.tau_d, 0);
  return l;
}

Complex LoopGain(const DiscreteLoop& loop, double theta) {
  return IntegratorFreeLoop(loop, theta) / ZMinusOne(theta);
}

Complex ProcessGain(const DiscreteLoop& loop, double theta) {
  return Process(loop, theta);
}

std::optional<SampledUltimate> UltimateOfLoop(const DiscreteLoop& loop) {
  // The phase falls with the frequency through the lags and the line; the
  // first sign change of the imaginary part on the left half plane is the
  // crossing, on a grid as fine as the line's turns need.
  const int points = kPointsPerHalfTurn * (loop.delay + 10) * 8;
  double a = 0;
  Complex ga = Process(loop, 1e-9);
  for (int i = 1; i <= points; ++i) {
    const double b = kPi * i / points;
    const Complex gb = Process(loop, b);
    if (ga.imag() < 0 && gb.imag() >= 0 && gb.real() < 0) {
      const double theta = Bisect([&](double x) { return Process(loop, x).imag(); }, a, b);
      const Complex at = Process(loop, theta);
      if (!(std::abs(at) > 0) || !std::isfinite(std::abs(at))) return std::nullopt;
      return SampledUltimate{1 / std::abs(at), 2 * kPi * loop.h / theta};
    }
    a = b;
    ga = gb;
  }
  // At the Nyquist frequency the response is real: on the negative axis the
  // phase has just reached -180 deg there.
  if (ga.real() < 0 && std::abs(ga.imag()) <= 1e-12 * std::abs(ga)) {
    return SampledUltimate{1 / std::abs(ga), 2 * loop.h};
  }
  return std::nullopt;
}

Robustness LoopRobustness(double k0, double L, double T, double K, double Ti, double Td,
                          const PredictionSetup& setup) {
  Robustness r;
  auto s = std::make_unique<ControllerState>();
  if (std::string why = SetUpModelLoop(*s, k0, L, T, K, Ti, Td, setup); !why.empty()) {
    r.refusal = why;
    return r;
  }
  return LoopRobustness(*s);
}

Robustness LoopRobustness(const ControllerState& s) {
  Robustness r;
  const DiscreteLoop loop = DiscreteLoopOf(s);
  const std::vector<double> grid = Grid(loop);

  std::vector<Complex> chi(grid.size());
  for (size_t i = 0; i < grid.size(); ++i) {
    chi[i] = Characteristic(loop, grid[i]);
    if (!std::isfinite(chi[i].real()) || !std::isfinite(chi[i].imag())) {
      r.refusal = "figures out of range";
      return r;
    }
  }
  double turn = 0;
  for (size_t i = 0; i + 1 < grid.size(); ++i)
    turn += Turn(loop, grid[i], chi[i], grid[i + 1], chi[i + 1], 0);
  // Both ends are real, so the turn is a whole number of half turns.
  if (!(std::abs(turn - kPi) < kPi / 2)) {
    r.refusal = kUnstableLoop;
    return r;
  }

  // |S| = |z - 1| / |Characteristic|, on the grid without theta = 0.
  auto sensitivity = [&](double theta) {
    return std::abs(ZMinusOne(theta)) / std::abs(Characteristic(loop, theta));
  };
  // And L itself, from the same values: L = Characteristic/(z - 1) - 1.
  std::vector<double> s_abs(grid.size(), 0);
  std::vector<Complex> gains(grid.size());
  for (size_t i = 1; i < grid.size(); ++i) {
    const Complex zm1 = ZMinusOne(grid[i]);
    s_abs[i] = std::abs(zm1) / std::abs(chi[i]);
    gains[i] = chi[i] / zm1 - 1.0;
  }
  // The highest peaks of the grid, each refined between its neighbours.
  std::vector<size_t> peaks;
  for (size_t i = 1; i < grid.size(); ++i) {
    if (s_abs[i] >= s_abs[i - 1] && (i + 1 == grid.size() || s_abs[i] >= s_abs[i + 1])) peaks.push_back(i);
  }
  std::sort(peaks.begin(), peaks.end(), [&](size_t a, size_t b) { return s_abs[a] > s_abs[b]; });
  for (size_t k = 0; k < peaks.size() && k < kMaxRefinedCrossings; ++k) {
    const size_t i = peaks[k];
    double theta = i + 1 == grid.size() ? grid[i] : GoldenMax(sensitivity, grid[i - 1], grid[i + 1]);
    if (sensitivity(theta) < s_abs[i]) theta = grid[i];
    if (const double ms = sensitivity(theta); ms > r.Ms) {
      r.Ms = ms;
      r.w_ms = theta / loop.h;
    }
  }

  auto gain = [&](double theta) { return LoopGain(loop, theta); };
  // First estimates by linear interpolation between the grid points; only
  // the crossings that may give the least margin are refined.
  std::vector<Crossing> gain_crossings, phase_crossings;
  for (size_t i = 1; i + 1 < grid.size(); ++i) {
    const Complex a = gains[i], b = gains[i + 1];
    if ((std::abs(a) > 1) != (std::abs(b) > 1)) {
      const Complex at = a + (b - a) * ((std::abs(a) - 1) / (std::abs(a) - std::abs(b)));
      phase_crossings.push_back({i, Lag(at)});
    }
    if ((a.imag() > 0) != (b.imag() > 0)) {
      const Complex at = a + (b - a) * (a.imag() / (a.imag() - b.imag()));
      if (at.real() < 0 && std::abs(at) < 1 + kEstimateSlack) gain_crossings.push_back({i, 1 / std::abs(at)});
    }
  }
  r.phase_margin_deg = LeastOf(phase_crossings, 0, kPhaseSlackDeg, [&](size_t i) -> std::optional<double> {
    return Lag(gain(Bisect([&](double x) { return std::abs(gain(x)) - 1; }, grid[i], grid[i + 1])));
  });
  r.gain_margin = LeastOf(gain_crossings, kEstimateSlack, 0, [&](size_t i) -> std::optional<double> {
    const Complex at = gain(Bisect([&](double x) { return gain(x).imag(); }, grid[i], grid[i + 1]));
    if (at.real() < 0 && std::abs(at) < 1) return 1 / std::abs(at);
    return std::nullopt;
  });
  // At theta = pi, L is real: the loop crosses the axis there if it points left.
  if (const Complex end = gains.back(); end.real() < 0 && std::abs(end) < 1) {
    r.gain_margin = std::min(r.gain_margin.value_or(1 / std::abs(end)), 1 / std::abs(end));
  }
  return r;
}

}  // namespace pidlab
