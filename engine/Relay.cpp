#include "engine/Relay.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>
#include <span>

#include "engine/HoldReturn.h"
#include "engine/Numeric.h"
#include "engine/SettingRules.h"

namespace pidlab {

namespace {

constexpr double kUMax = 5;  // output range 0..5 V
// Two cycles whose periods and amplitudes differ by less than this (relative)
// make a converged cycle.
constexpr double kConvergedTolerance = 0.02;
// Cycles run after the first converged one, so that the result is not a
// chance agreement of two cycles.
constexpr int32_t kCyclesAfterConvergence = 2;
constexpr int32_t kMinCycles = 3;  // the fewest that can converge and confirm
// Expected periods without a switch before the relay gives up: the first
// switch after a start far from the reference takes longer than a half cycle.
constexpr double kWaitPeriods = 4;
// Without a model, s: a lab process whose half cycle is longer has been
// step-tested first (the model then sets the wait).
constexpr double kWaitWithoutModel = 300;
// The settled stretch: one expected period, within these ticks; without an
// expectation, kStretchWithoutModel ticks. The watch gives up after
// kWatchStretches of them.
constexpr int32_t kLeastStretch = 100, kMostStretch = 2000, kStretchWithoutModel = 500;
constexpr double kWatchStretches = 20;
static_assert(2 * kMostStretch <= kRelayCycleSamples, "the watch keeps its samples in the cycle's");

// After convergence the relay runs on (up to the largest number of cycles)
// until the mean third-harmonic point of the converged cycles is known to
// this part of its size, one standard error: on a fast, small cycle that
// point is only a few times the noise in one cycle, and it is what tells
// two lags from a dead time.
constexpr double kThirdHarmonicError = 0.05;

bool Close(double a, double b, double slack = 0) {
  return std::fabs(a - b) <= kConvergedTolerance * std::max(std::fabs(a), std::fabs(b)) + slack;
}

// u's third harmonic must be at least this part of its fundamental for the
// ratio at 3 w to be measured: a square wave with equal halves has a third,
// one high a third or two thirds of the cycle none.
constexpr double kLeastThirdHarmonic = 0.15;

void OpenCycle(RelayState& r, double t, double y) {
  r.have_up = true;
  r.t_up = t;
  r.y_max = r.y_min = y;
  r.sum_y = r.sum_u = 0;
  r.n_ticks = 0;
}

// The k-th harmonic of a cycle's n samples, as the sum x_i e^(-j 2 pi k i/n).
std::complex<double> Harmonic(const std::array<float, kRelayCycleSamples>& x, int32_t n, int k) {
  const double w = 2 * std::numbers::pi * k / n;
  double re = 0, im = 0;
  for (int32_t i = 0; i < n; ++i) {
    re += x[static_cast<size_t>(i)] * std::cos(w * i);
    im -= x[static_cast<size_t>(i)] * std::sin(w * i);
  }
  return {re, im};
}

// The fundamentals (and third harmonics) over exactly one period: the means
// drop out, and for a periodic cycle their ratio is the sampled loop's
// process response, whatever the harmonics.
void MeasurePoints(const RelayState& r, RelayCycle& c) {
  c.has_point = c.has_point3 = false;
  c.point_re = c.point_im = c.point3_re = c.point3_im = c.fundamental = 0;
  if (r.n_ticks > kRelayCycleSamples || r.n_ticks < 2) return;
  const std::complex<double> y1 = Harmonic(r.cycle_y, r.n_ticks, 1);
  const std::complex<double> u1 = Harmonic(r.cycle_u, r.n_ticks, 1);
  if (!(std::abs(u1) > 0)) return;
  const std::complex<double> g1 = y1 / u1;
  c.has_point = std::isfinite(g1.real()) && std::isfinite(g1.imag());
  if (!c.has_point) return;
  c.point_re = g1.real();
  c.point_im = g1.imag();
  c.fundamental = 2 * std::abs(y1) / r.n_ticks;
  // Six samples a third-harmonic period at least, so that it is not aliased.
  if (r.n_ticks < 18) return;
  const std::complex<double> y3 = Harmonic(r.cycle_y, r.n_ticks, 3);
  const std::complex<double> u3 = Harmonic(r.cycle_u, r.n_ticks, 3);
  if (!(std::abs(u3) >= kLeastThirdHarmonic * std::abs(u1))) return;
  const std::complex<double> g3 = y3 / u3;
  c.has_point3 = std::isfinite(g3.real()) && std::isfinite(g3.imag());
  if (c.has_point3) {
    c.point3_re = g3.real();
    c.point3_im = g3.imag();
  }
}

// With noise a cycle seldom matches the one before within 2 %: the switches
// move by ticks. The cycle also converges when the means of the last
// kWindowCycles cycles (period and fundamental alike) match those of the
// kWindowCycles before within 2 % or within two standard errors of their
// difference, the scatter of the cycles measuring the noise. The first
// cycle, from a start off the cycle, takes no part.
constexpr int32_t kWindowCycles = 3;

struct WindowStats {
  double mean = 0, variance_of_mean = 0;
};

template <typename Of>
WindowStats Window(const RelayState& r, int32_t from, Of of) {
  WindowStats w;
  for (int32_t i = from; i < from + kWindowCycles; ++i) w.mean += of(r.cycles[static_cast<size_t>(i)]);
  w.mean /= kWindowCycles;
  for (int32_t i = from; i < from + kWindowCycles; ++i) {
    const double d = of(r.cycles[static_cast<size_t>(i)]) - w.mean;
    w.variance_of_mean += d * d;
  }
  w.variance_of_mean /= (kWindowCycles - 1) * kWindowCycles;
  return w;
}

// The cycles up to and including index last settle within their scatter.
bool WindowsAgree(const RelayState& r, int32_t last) {
  const int32_t first = last + 1 - 2 * kWindowCycles;
  if (first < 1) return false;
  for (int32_t i = first; i <= last; ++i) {
    if (!r.cycles[static_cast<size_t>(i)].has_point) return false;
  }
  auto agree = [&](auto of) {
    const WindowStats a = Window(r, first, of), b = Window(r, first + kWindowCycles, of);
    const double noise = 2 * std::sqrt(a.variance_of_mean + b.variance_of_mean);
    return std::fabs(a.mean - b.mean) <= std::max(kConvergedTolerance * std::fabs(b.mean), noise);
  };
  return agree([](const RelayCycle& c) { return c.period; }) &&
         agree([](const RelayCycle& c) { return c.fundamental; });
}

void CloseCycle(RelayState& r, double t, double h) {
  if (r.n_cycles >= kRelayCycleCapacity || r.n_ticks == 0) return;
  RelayCycle& c = r.cycles[static_cast<size_t>(r.n_cycles)];
  c.t_end = t;
  c.period = t - r.t_up;
  c.amplitude = r.y_max - r.y_min;
  c.mean_y = r.sum_y / r.n_ticks;
  c.mean_u = r.sum_u / r.n_ticks;
  c.converged = false;
  MeasurePoints(r, c);
  if (r.n_cycles > 0) {
    const RelayCycle& before = r.cycles[static_cast<size_t>(r.n_cycles - 1)];
    // A period is a whole number of ticks, so one tick is no disagreement;
    // the fundamental's amplitude, unlike the peak-to-peak, averages the
    // noise out over the cycle.
    const bool both = c.has_point && before.has_point;
    c.converged = Close(c.period, before.period, h) &&
                  (both ? Close(c.fundamental, before.fundamental) : Close(c.amplitude, before.amplitude));
    if (!c.converged) c.converged = WindowsAgree(r, r.n_cycles);
  }
  if (c.converged && r.first_converged < 0) r.first_converged = r.n_cycles;
  ++r.n_cycles;
}

// The converged cycles' mean point at 3 w is known well enough, or they
// have none to wait for.
bool ThirdHarmonicKnown(const RelayState& r) {
  std::complex<double> sum = 0;
  int32_t n = 0;
  for (int32_t i = r.first_converged; i < r.n_cycles; ++i) {
    const RelayCycle& c = r.cycles[static_cast<size_t>(i)];
    if (!c.has_point3) return true;
    sum += std::complex<double>(c.point3_re, c.point3_im);
    ++n;
  }
  if (n < 2) return true;
  const std::complex<double> mean = sum / static_cast<double>(n);
  double spread = 0;
  for (int32_t i = r.first_converged; i < r.n_cycles; ++i) {
    const RelayCycle& c = r.cycles[static_cast<size_t>(i)];
    spread += std::norm(std::complex<double>(c.point3_re, c.point3_im) - mean);
  }
  const double variance_of_mean = spread / (n - 1) / n;
  return variance_of_mean <= std::norm(kThirdHarmonicError * mean);
}

// Converged and confirmed by the cycles after it; with noise, also the third
// harmonic known or no more cycles allowed.
bool ConvergedEnough(const RelayState& r) {
  if (r.first_converged < 0 || r.n_cycles <= r.first_converged + kCyclesAfterConvergence) return false;
  return ThirdHarmonicKnown(r) || r.n_cycles >= r.set.max_cycles || r.n_cycles >= kRelayCycleCapacity;
}

}  // namespace

double DefaultRelayHysteresis(const ControllerState& s) {
  // The simulator's noise is sigma times the mean of twelve uniform draws
  // less one half: its standard deviation is sigma/12.
  if (s.Simulation) return std::isfinite(s.sigma) ? 3 * std::fabs(s.sigma) / 12 : 0;
  return kBoardHysteresis;
}

double RelayLevel(const RelaySettings& set, bool high) {
  return std::clamp(high ? set.u0 + set.d : set.u0 - set.d, 0.0, kUMax);
}

double ExpectedRelayPeriod(const ControllerState& s) {
  const RelayState& r = s.relay;
  double period = 2 * r.longest_half;
  // The time scale of a lag with dead time, as a period: twice its dead time
  // and time constant, which a half cycle hardly exceeds.
  if (s.k0 != 0 && std::isfinite(s.k0) && s.T > 0 && std::isfinite(s.T + s.L)) {
    period = std::max(period, 2 * (std::max(s.L, 0.0) + s.T));
  } else if (s.Simulation) {
    period = std::max(period, 2 * (std::fabs(s.tau) + std::fabs(s.T1) + std::fabs(s.T2)));
  }
  return std::isfinite(period) ? period : 0;
}

double RelaySwitchWait(const ControllerState& s) {
  const double period = ExpectedRelayPeriod(s);
  if (period <= 0) return kWaitWithoutModel;
  return std::max(kWaitPeriods * period, 20 * RuleH(s.h));
}

int32_t SettledStretchTicks(const ControllerState& s) {
  const double period = ExpectedRelayPeriod(s);
  if (period <= 0) return kStretchWithoutModel;
  const double ticks = std::round(period / RuleH(s.h));
  return static_cast<int32_t>(std::clamp(ticks, double{kLeastStretch}, double{kMostStretch}));
}

std::string RelayRefusal(const RelaySettings& set) {
  if (!std::isfinite(set.d) || set.d <= 0) return "The relay amplitude d must be greater than 0 V.";
  if (!std::isfinite(set.eps) || set.eps < 0) return "The hysteresis must be 0 V or more.";
  if (!std::isfinite(set.u0)) return "The bias u0 must be a number.";
  if (set.u0 + set.d <= 0 || set.u0 - set.d >= kUMax) {
    return "u0 ± d lies entirely outside 0-5 V: the relay could not switch the output.";
  }
  if (set.max_cycles < kMinCycles || set.max_cycles > kRelayCycleCapacity) {
    return "The number of cycles must be " + std::to_string(kMinCycles) + " to " +
           std::to_string(kRelayCycleCapacity) + ".";
  }
  if (!std::isfinite(set.max_time) || set.max_time <= 0) return "The time limit must be greater than 0 s.";
  return {};
}

std::string StartRelay(ControllerState& s, const RelaySettings& set) {
  if (std::string why = RelayRefusal(set); !why.empty()) return why;
  RelayState& r = s.relay;
  const int32_t serial = r.serial + 1;
  r = RelayState{};
  r.serial = serial;
  r.set = set;
  r.running = true;
  r.t_start = s.t;
  r.watching = set.measure_eps || set.measure_u0;
  if (r.watching) {
    r.manual_at_start = s.Manual;
    r.stretch = SettledStretchTicks(s);
    r.watch_limit = std::min(kWatchStretches * r.stretch * RuleH(s.h), set.max_time);
    return {};
  }
  r.high = s.ref - s.y_f >= 0;
  s.Manual = false;
  r.switch_wait = RelaySwitchWait(s);
  return {};
}

void EndRelay(ControllerState& s, RelayEnd why) {
  RelayState& r = s.relay;
  if (!r.running) return;
  r.running = false;
  r.end = why;
  // While watching the controller drove the output: nothing to take up.
  if (r.watching) {
    r.watching = false;
    return;
  }
  // Bumpless return: the integral part takes up what the other parts leave
  // of the relay's last output. Without a gain or an integral there is
  // nothing to set.
  if (s.K == 0 || !s.Integration) return;
  TakeUpOutput(s, s.u, RuleTi(s.Ti));
}

namespace {

// The relay takes over with the settings the stretch gave.
void BeginSwitching(ControllerState& s) {
  RelayState& r = s.relay;
  r.watching = false;
  if (r.set.measure_eps) r.set.eps = HysteresisFromNoise(r.before);
  if (r.set.measure_u0) r.set.u0 = r.before.u;
  r.n_ticks = 0;
  r.elapsed = 0;
  r.high = s.ref - s.y_f >= 0;
  s.Manual = false;
  r.switch_wait = RelaySwitchWait(s);
}

// A tick of watching: the controller's output (the manual one when that is
// in force) and y_f go into the stretch until its last ticks are settled.
void WatchStep(ControllerState& s) {
  RelayState& r = s.relay;
  if (r.watch_n >= kRelayCycleSamples) {
    // Keep the latest stretch less one tick at the front.
    const int32_t keep = r.stretch - 1;
    std::copy(r.cycle_y.end() - keep, r.cycle_y.end(), r.cycle_y.begin());
    std::copy(r.cycle_u.end() - keep, r.cycle_u.end(), r.cycle_u.begin());
    r.watch_n = keep;
  }
  r.cycle_y[static_cast<size_t>(r.watch_n)] = static_cast<float>(s.y_f);
  r.cycle_u[static_cast<size_t>(r.watch_n)] = static_cast<float>(s.Manual ? s.u_man : s.u);
  ++r.watch_n;
  r.watched += RuleH(s.h);
  // Half a tick's grace, so that a sum of ticks just short of the limit
  // does not add one.
  const double limit = r.watch_limit - 0.5 * RuleH(s.h);
  if (r.watch_n < r.stretch) {
    if (r.watched >= limit) EndRelay(s, RelayEnd::NotSettled);
    return;
  }
  const size_t from = static_cast<size_t>(r.watch_n - r.stretch);
  const size_t n = static_cast<size_t>(r.stretch);
  r.before = MeasureSettled(std::span<const float>(r.cycle_u.data() + from, n),
                            std::span<const float>(r.cycle_y.data() + from, n));
  r.has_before = true;
  if (r.before.settled) {
    BeginSwitching(s);
  } else if (r.watched >= limit) {
    EndRelay(s, RelayEnd::NotSettled);
  }
}

}  // namespace

void RelayStep(ControllerState& s, double e) {
  RelayState& r = s.relay;
  if (!r.running) return;
  if (s.board_held) return EndRelay(s, RelayEnd::BoardFault);
  if (r.watching) {
    if (s.Manual && !r.manual_at_start) return EndRelay(s, RelayEnd::Manual);
    WatchStep(s);
    // Settled: the relay switches from this tick on.
    if (r.watching || !r.running) return;
  }
  if (s.Manual) return EndRelay(s, RelayEnd::Manual);

  bool switched = false;
  if (!r.high && e > r.set.eps) {
    r.high = true;
    switched = true;
    if (r.have_up) CloseCycle(r, s.t, RuleH(s.h));
    OpenCycle(r, s.t, s.y_f);
  } else if (r.high && e < -r.set.eps) {
    r.high = false;
    switched = true;
  }
  if (switched) {
    // The half from the start to the first switch is not a half cycle.
    if (r.switches > 0) r.longest_half = std::max(r.longest_half, r.elapsed - r.last_switch);
    ++r.switches;
    r.last_switch = r.elapsed;
    r.switch_wait = RelaySwitchWait(s);
  }
  s.u = RelayLevel(r.set, r.high);
  s.sat = false;
  r.elapsed += RuleH(s.h);
  if (r.have_up) {
    r.y_max = std::max(r.y_max, s.y_f);
    r.y_min = std::min(r.y_min, s.y_f);
    r.sum_y += s.y_f;
    r.sum_u += s.u;
    if (r.n_ticks < kRelayCycleSamples) {
      r.cycle_y[static_cast<size_t>(r.n_ticks)] = static_cast<float>(s.y_f);
      r.cycle_u[static_cast<size_t>(r.n_ticks)] = static_cast<float>(s.u);
    }
    ++r.n_ticks;
  }

  if (ConvergedEnough(r)) {
    EndRelay(s, RelayEnd::Converged);
  } else if (r.n_cycles >= r.set.max_cycles || r.n_cycles >= kRelayCycleCapacity) {
    EndRelay(s, RelayEnd::MaxCycles);
  } else if (r.elapsed >= r.set.max_time) {
    EndRelay(s, RelayEnd::TimeLimit);
  } else if (r.elapsed - r.last_switch >= r.switch_wait) {
    EndRelay(s, RelayEnd::NoSwitch);
  }
}

const RelayCycle* LastRelayCycle(const RelayState& r) {
  return r.n_cycles > 0 ? &r.cycles[static_cast<size_t>(r.n_cycles - 1)] : nullptr;
}

const char* RelayEndText(RelayEnd why) {
  switch (why) {
    case RelayEnd::None:
      return "running";
    case RelayEnd::Converged:
      return "converged";
    case RelayEnd::MaxCycles:
      return "no convergence within the largest number of cycles";
    case RelayEnd::TimeLimit:
      return "no convergence within the time limit";
    case RelayEnd::Stopped:
      return "stopped";
    case RelayEnd::Manual:
      return "ended by manual mode";
    case RelayEnd::BoardFault:
      return "ended by a board fault";
    case RelayEnd::NoSwitch:
      return "no switch for a few expected periods: y does not cross the reference ± ε at u0 ± d; "
             "set u0 nearer the output that holds y at the reference, a larger d or a smaller ε";
    case RelayEnd::NotSettled:
      return "y did not settle within the watch's limit, so nothing was switched";
  }
  return "";
}

}  // namespace pidlab
