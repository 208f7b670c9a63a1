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
// ... and evenly spaced points, this many per half turn of the delay line's
// phase, so that no step turns the loop by more than pi/8.
constexpr int kPointsPerHalfTurn = 8;
// An arc of the winding count is split until it turns by less than this.
constexpr double kMaxTurn = kPi / 4;
constexpr int kMaxSplits = 40;
// Bisection and golden-section steps: past the double's resolution of theta.
constexpr int kRefineSteps = 60;

// z - 1 on the unit circle without the cancellation of cos(theta) - 1.
Complex ZMinusOne(double theta) {
  return std::polar(2 * std::sin(theta / 2), theta / 2 + kPi / 2);
}

// (z - 1) L(z): finite at z = 1, where the integrator's pole sits.
Complex IntegratorFreeLoop(const DiscreteLoop& l, double theta) {
  const Complex z = std::polar(1.0, theta);
  const Complex z_inv = std::conj(z);
  const Complex zm1 = ZMinusOne(theta);
  const Complex pid = l.K * (zm1 + (l.h / l.Ti) * z + (l.Td / l.h) * (1 - l.a_d) * zm1 * zm1 / (z - l.a_d));
  const Complex filter = (1 - l.a_y) * z / (z - l.a_y);
  // The simulator's state step driven by the inputs delay + 1 and delay + 2
  // ticks old; the measurement is its output state.
  const Complex lags =
      (l.phi * (l.g0x + l.g1x * z_inv) + (z - l.e1) * (l.g0y + l.g1y * z_inv)) / ((z - l.e1) * (z - l.e2));
  const Complex line = std::polar(1.0, -theta * (l.delay + 1));
  return pid * filter * lags * line;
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
  const double lowest = std::clamp(0.01 * crossing, 1e-300, 1e-6);
  std::vector<double> grid{0};
  const double ratio = std::log(kPi / lowest) / (kLogPoints - 1);
  for (int i = 0; i < kLogPoints; ++i) grid.push_back(lowest * std::exp(ratio * i));
  const long even = static_cast<long>(kPointsPerHalfTurn) * (l.delay + 10);
  for (long i = 1; i <= even; ++i) grid.push_back(kPi * static_cast<double>(i) / even);
  for (double& theta : grid) theta = std::min(theta, kPi);
  grid.back() = kPi;
  std::sort(grid.begin(), grid.end());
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

Robustness LoopRobustness(double k0, double L, double T, double K, double Ti, double Td,
                          const PredictionSetup& setup) {
  Robustness r;
  auto s = std::make_unique<ControllerState>();
  if (std::string why = SetUpModelLoop(*s, k0, L, T, K, Ti, Td, setup); !why.empty()) {
    r.refusal = why;
    return r;
  }
  const DiscreteLoop loop = DiscreteLoopOf(*s);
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
  std::vector<double> s_abs(grid.size(), 0);
  for (size_t i = 1; i < grid.size(); ++i) s_abs[i] = std::abs(ZMinusOne(grid[i])) / std::abs(chi[i]);
  const double grid_ms = *std::max_element(s_abs.begin(), s_abs.end());
  for (size_t i = 1; i < grid.size(); ++i) {
    const bool peak = s_abs[i] >= s_abs[i - 1] && (i + 1 == grid.size() || s_abs[i] >= s_abs[i + 1]);
    if (!peak || s_abs[i] < 0.9 * grid_ms) continue;
    double theta = i + 1 == grid.size() ? grid[i] : GoldenMax(sensitivity, grid[i - 1], grid[i + 1]);
    if (sensitivity(theta) < s_abs[i]) theta = grid[i];
    if (const double ms = sensitivity(theta); ms > r.Ms) {
      r.Ms = ms;
      r.w_ms = theta / loop.h;
    }
  }

  auto gain = [&](double theta) { return LoopGain(loop, theta); };
  for (size_t i = 1; i + 1 < grid.size(); ++i) {
    const Complex a = gain(grid[i]), b = gain(grid[i + 1]);
    if ((std::abs(a) > 1) != (std::abs(b) > 1)) {
      const double theta = Bisect([&](double x) { return std::abs(gain(x)) - 1; }, grid[i], grid[i + 1]);
      const double lag = std::fmod(std::arg(gain(theta)) + kPi, 2 * kPi) * 180 / kPi;
      r.phase_margin_deg = std::min(r.phase_margin_deg.value_or(lag), lag);
    }
    if ((a.imag() > 0) != (b.imag() > 0)) {
      const double theta = Bisect([&](double x) { return gain(x).imag(); }, grid[i], grid[i + 1]);
      const Complex at = gain(theta);
      if (at.real() < 0 && std::abs(at) < 1) {
        r.gain_margin = std::min(r.gain_margin.value_or(1 / std::abs(at)), 1 / std::abs(at));
      }
    }
  }
  // At theta = pi, L is real: the loop crosses the axis there if it points left.
  if (const Complex end = gain(kPi); end.real() < 0 && std::abs(end) < 1) {
    r.gain_margin = std::min(r.gain_margin.value_or(1 / std::abs(end)), 1 / std::abs(end));
  }
  return r;
}

}  // namespace pidlab
