#include "engine/ProcessModel.h"

#include <algorithm>
#include <cmath>

#include "engine/Noise.h"
#include "engine/Numeric.h"
#include "engine/SettingRules.h"

namespace pidlab {

namespace {

// exp(-x/Ta) - exp(-x/Tb) without the cancellation of the plain difference
// when Ta and Tb are close: the larger exponential times expm1 of the small gap.
double ExpDiff(double x, double Ta, double Tb) {
  // Ordered so that no intermediate overflows for extreme but valid lags.
  const double gap = (x / Tb) * (std::fabs(Ta - Tb) / Ta);
  if (Ta > Tb) return -std::exp(-x / Ta) * std::expm1(-gap);
  return std::exp(-x / Tb) * std::expm1(-gap);
}

// Two lags closer than this (relative) count as a double pole; the distinct
// formulas above stay accurate right up to it.
constexpr double kDoublePoleTolerance = 1e-8;

// x - (1 - e^-x) = x + expm1(-x), without the cancellation of the plain sum
// for small x: the series x^2/2 - x^3/6 + ... there.
double RampLag(double x) {
  if (x > 0.5) return x + std::expm1(-x);
  double term = x * x / 2, sum = 0;
  for (int n = 3; n < 40 && term != 0; ++n) {
    sum += term;
    term *= -x / n;
  }
  return sum;
}

// The lag 1/(1 + T2 s) of kv (w - u0) as x1, its integral as y: the same
// state update as the two lags, with e2 = 1.
void DiscretiseIntegrating(ControllerState& s, double h, double delta) {
  const double T2 = RuleLag(s.T2);
  const double kv = s.kv;
  const double sn = h - delta;
  const double a = -std::expm1(-delta / T2);  // 1 - e^(-delta/T2)
  const double b = -std::expm1(-sn / T2);
  s.sim_e1 = std::exp(-h / T2);
  s.sim_e2 = 1;
  s.sim_phi = Finite(-T2 * std::expm1(-h / T2), 0);
  s.sim_g0x = Finite(b * kv, 0);
  s.sim_g1x = Finite(std::exp(-sn / T2) * a * kv, 0);
  // The older input's ramp over delta, and the flow it leaves carried on over sn.
  s.sim_g0y = Finite(T2 * RampLag(sn / T2) * kv, 0);
  s.sim_g1y = Finite(T2 * (RampLag(delta / T2) + b * a) * kv, 0);
}

// The zero (1 - Tz s) on the two lags: y = (1 + Tz/T2) y2 - (Tz/T2) x1, with
// y2 the second lag's output, rewritten into the lags' own coefficients so
// that the state stays (x1, y) and the tick is the same.
void PlaceZero(ControllerState& s) {
  const double b = RuleLag(s.Tz) / RuleLag(s.T2);
  const double a = 1 + b;
  s.sim_phi = Finite(a * s.sim_phi + b * (s.sim_e2 - s.sim_e1), 0);
  s.sim_g0y = Finite(a * s.sim_g0y - b * s.sim_g0x, 0);
  s.sim_g1y = Finite(a * s.sim_g1y - b * s.sim_g1x, 0);
}

}  // namespace

void Discretise(ControllerState& s) {
  // The bounds of the setting rules, for values a parameter file stored as read.
  const double h = RuleH(s.h);
  const double T1 = RuleLag(s.T1);
  const double T2 = RuleLag(s.T2);
  const double km = s.km;
  const double delta = s.tau_frac;  // the older input acts during the first delta seconds
  const double sn = h - delta;      // the newer one during the rest of the period
  if (s.kind == ProcessKind::Integrating) {
    DiscretiseIntegrating(s, h, delta);
    return;
  }

  s.sim_e1 = std::exp(-h / T1);
  s.sim_e2 = std::exp(-h / T2);
  const double f1 = std::exp(-sn / T1);
  s.sim_g0x = Finite(-std::expm1(-sn / T1) * km, 0);
  s.sim_g1x = Finite(-f1 * std::expm1(-delta / T1) * km, 0);

  const double d = T1 - T2;
  if (std::fabs(d) > kDoublePoleTolerance * std::max(T1, T2)) {
    s.sim_phi = Finite(T1 * ExpDiff(h, T1, T2) / d, 0);
    // 1 - (T1 f1 - T2 f2)/d, written as (1 - f1) - T2 (f1 - f2)/d
    s.sim_g0y = Finite((-std::expm1(-sn / T1) - T2 * ExpDiff(sn, T1, T2) / d) * km, 0);
  } else {
    const double T = (T1 + T2) * 0.5;
    const double e = std::exp(-h / T);
    const double f = std::exp(-sn / T);
    s.sim_phi = Finite(e * h / T, 0);
    s.sim_g0y = Finite((1 - (sn / T + 1) * f) * km, 0);
  }
  // In steady state y = km u, so g0y + g1y = km (1 - e2 - phi); this form
  // avoids dividing a small difference by T1 - T2 once more.
  s.sim_g1y = Finite((-std::expm1(-h / T2) - s.sim_phi) * km - s.sim_g0y, 0);
  if (s.kind == ProcessKind::InverseResponse) PlaceZero(s);
}

double Quantise(double value, int32_t bits) {
  if (bits < 1) return value;
  // 2^bits steps over 5 V; fewer than one step per volt only with a setting
  // the rules never accept, and then one step per volt is used.
  const double q = std::max(1.0, std::trunc(std::ldexp(1.0, std::min(bits, 1000)) * 0.2));
  return std::trunc(q * value) / q;
}

void FitDeadTimeRing(ControllerState& s) {
  const size_t size = s.u_hist.size();
  const size_t old_span = std::min(static_cast<size_t>(std::max(s.u_ring, 0)), size);
  const size_t head = static_cast<size_t>(std::max(s.u_head, 0));
  if (old_span == size && head < size) return;
  // Entry k back at index k; the entries beyond a shorter ring are already
  // there, so the whole line is then one ring with its head at 0.
  if (head < old_span) std::rotate(s.u_hist.begin(), s.u_hist.begin() + head, s.u_hist.begin() + old_span);
  s.u_head = 0;
  s.u_ring = static_cast<int32_t>(size);
}

void GrowDeadTimeLine(ControllerState& s, size_t entries) {
  if (s.u_hist.size() >= entries) return;
  FitDeadTimeRing(s);
  // The line never held what the input was that far back: the oldest input it
  // holds stands for it, so a constant input stays constant at the output.
  const double oldest = s.u_hist.empty() ? 0.0 : s.u_hist.back();
  s.u_hist.resize(entries, oldest);
  s.u_ring = static_cast<int32_t>(entries);
}

double SimulateStep(ControllerState& s, double u_in) {
  // Catches a line resized directly (refitted once, then every tick is cheap again).
  FitDeadTimeRing(s);
  const size_t span = static_cast<size_t>(s.u_ring);
  // Moving the head back one place ages every entry of the line by one tick
  // and makes the oldest place the newest. Entry k sits at (head + k) % span.
  const size_t head = s.u_head == 0 ? span - 1 : static_cast<size_t>(s.u_head) - 1;
  s.u_head = static_cast<int32_t>(head);
  s.u_hist[head] = ValveOutput(s.valve, s.R, u_in);
  const auto entry = [head, span](size_t k) { return head + k < span ? head + k : head + k - span; };
  // A tau_d written directly past the line reads its two oldest entries.
  const size_t d = std::min(static_cast<size_t>(std::max(s.tau_d, 0)), span - 2);
  // The tank's outflow is not delayed by the inflow's dead time.
  const double out = s.kind == ProcessKind::Integrating ? s.u0 : 0.0;
  const double ud0 = s.u_hist[entry(d)] - out;
  const double ud1 = s.u_hist[entry(d + 1)] - out;

  const double x1_next = s.sim_e1 * s.sim_x1 + s.sim_g0x * ud0 + s.sim_g1x * ud1;
  const double y_next = s.sim_phi * s.sim_x1 + s.sim_e2 * s.sim_y + s.sim_g0y * ud0 + s.sim_g1y * ud1;

  const double y_meas = Finite(Quantise(s.sim_y + Noise(s, s.sigma), s.quant), 0);
  s.x = Finite(Quantise(s.sim_x1, s.quant), 0);
  s.sim_x1 = Finite(x1_next, 0);
  s.sim_y = Finite(y_next, 0);
  if (s.kind == ProcessKind::Integrating)
    s.sim_y = std::clamp(s.sim_y, -kIntegratingLevelBound, kIntegratingLevelBound);
  return y_meas;
}

}  // namespace pidlab
