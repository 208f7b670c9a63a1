#pragma once
// Figures of merit of a sampled step response, for judging a tuning: rise
// time, peak, overshoot and undershoot, settling time, steady-state error,
// the error integrals IAE, ISE, ITAE and the control effort.
//
// Where they overlap, the figures follow python-control's step_info (which
// are MATLAB's stepinfo): times at sample instants, no interpolation, rise
// limits 10 % and 90 %, a settling band of 2 %. That function assumes a
// response that starts at 0 and judges it against its final value; here a
// response starts at y0, the value just before the step, and is judged
// against its target: the new reference after a reference step (the same as
// the final value when the loop has no steady-state error), or the final
// value of an open-loop step test. Each figure says below which definition it
// uses.

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace pidlab {

// A sampled response: columns of equal length; times in s, signals in V.
// Time runs forward; a jump back (the chart's "t=0", a parameter-file load)
// ends a window.
struct ResponseRecord {
  std::span<const double> t, y, u;
  std::span<const double> ref;  // empty: no reference (an open-loop step test)
};

struct MetricsOptions {
  double settling_band = 0.02;  // half-width of the settling band, fraction of the step
  double rise_low = 0.10;       // rise time from this fraction of the step ...
  double rise_high = 0.90;      // ... to this one
  double final_part = 0.10;     // final value and steady-state error: mean over this last part of the window
};

struct StepMetrics {
  // Empty when there are figures; otherwise why there are none ("window too
  // short ...", "zero step ..."), and only the window fields below are set.
  std::string refusal;

  bool open_loop = false;  // a step test: the target is the final value
  size_t begin = 0;        // the step's sample: first sample of the new reference or of the stepped u
  size_t end = 0;          // one past the window's last sample
  double t_step = 0;       // time of the step, s
  double window = 0;       // length of the window, s
  double spacing = 0;      // smallest time between two samples of the window, s (0: none)
  double ref_before = 0;   // reference before and after the step (closed loop), V
  double ref_after = 0;

  double y0 = 0;      // y just before the step, V
  double target = 0;  // the reference after the step, or the final value of a step test, V
  double step = 0;    // target - y0, V; the percentages below are of |step|

  // 10-90 %: first sample at or past y0 + 0.1 step to first sample at or past
  // y0 + 0.9 step (python-control's RiseTime). None: 90 % never reached.
  std::optional<double> rise_time;
  // The sample farthest from y0 in the direction of the step, and its time
  // after the step (python-control's Peak and PeakTime, taken from y0).
  double peak = 0, peak_time = 0;
  // Largest excursion past the target, and largest excursion from y0 against
  // the step, in % of |step|, 0 if none (python-control's Overshoot and
  // Undershoot).
  double overshoot = 0, undershoot = 0;
  // Time after the step of the first sample from which y stays within
  // target +- band * |step| to the end of the window (python-control's
  // SettlingTime). None: the last sample is outside the band, "not settled".
  std::optional<double> settling_time;
  // Closed loop: mean of ref - y over the last tenth of the window, V. None
  // for a step test.
  std::optional<double> steady_state_error;
  // Integrals of the error e = target - y over the window by the trapezoidal
  // rule: IAE = int |e| dt (V s), ISE = int e^2 dt (V^2 s), ITAE = int
  // (t - t_step) |e| dt (V s^2).
  double iae = 0, ise = 0, itae = 0;
  // Control effort: total variation of u, sum |u[k] - u[k-1]| from the
  // sample before the step to the end of the window, V.
  double effort = 0;
};

// A window of fewer samples than this after the step gives no figures.
inline constexpr size_t kMinWindowSamples = 3;

// The figures of one window [begin, end) of the record whose step is at
// begin. y0 is y[begin - 1] (y[0] for a step at 0). With target given, it is
// the closed-loop target; without, the window is judged as a step test against
// its final value. The record must hold finite numbers.
StepMetrics WindowMetrics(const ResponseRecord& r, size_t begin, size_t end, std::optional<double> target,
                          const MetricsOptions& o = {});

// Closed loop: one entry per change of the reference, each judged up to the
// next change, a jump back in time or the end of the record. No entry when
// the reference never changes (or the record has no reference).
std::vector<StepMetrics> ReferenceStepMetrics(const ResponseRecord& r, const MetricsOptions& o = {});

// Open loop: the record as the response to the step of u, the first sample
// whose u differs from the first one, up to the end or a jump back in time.
// Refused when u never changes.
StepMetrics StepTestMetrics(const ResponseRecord& r, const MetricsOptions& o = {});

// The block of text for one window, numbered from 1: a heading, then one
// figure a line, or the refusal, with the decimal separator given. Levels and
// times with LevelText and TimeText, the other figures with FigureText; a
// figure without a value is a word ("not reached", "not settled"), never a
// non-finite number.
std::string FormatStepMetrics(const StepMetrics& m, int number, char decimal_sep,
                              const MetricsOptions& o = {});

// A number of the figures: 4 significant digits, or "out of range" if it is
// not finite (which finite input never gives, but a text never says nan).
std::string FigureText(double v, char decimal_sep);
// A level in V: 6 significant digits, so that an excursion of 0.1 % of the
// level still shows in two digits ("1.00104", not "1.001").
std::string LevelText(double v, char decimal_sep);
// A time in s: 6 significant digits, and more decimals where the samples'
// spacing needs them to show half a sample (1234.55 s at h = 0.1 s), so that
// a step between two samples is not rounded onto one of them.
std::string TimeText(double v, double spacing, char decimal_sep);
// A percentage: two decimals, so that rounding noise reads as 0.00.
std::string PercentText(double v, char decimal_sep);

}  // namespace pidlab
