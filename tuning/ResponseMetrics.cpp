#include "tuning/ResponseMetrics.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "engine/NumberText.h"

namespace pidlab {
namespace {

// A step smaller than this, relative to the signal's size, is no step: the
// figures would only show the rounding of the numbers.
constexpr double kZeroStep = 1e-12;

// Mean of v over the samples of [begin, end) whose time is in the last `part`
// of the window.
double FinalMean(std::span<const double> t, std::span<const double> v, size_t begin, size_t end,
                 double part) {
  const double from = t[end - 1] - part * (t[end - 1] - t[begin]);
  double sum = 0;
  size_t n = 0;
  for (size_t i = end; i-- > begin && (t[i] >= from || n == 0);) {
    sum += v[i];
    ++n;
  }
  return sum / static_cast<double>(n);
}

// Where the window that starts at `begin` ends: a jump back in time, a change
// of the reference (when asked) or the end of the record.
size_t WindowEnd(const ResponseRecord& r, size_t begin, bool at_ref_change) {
  size_t i = begin + 1;
  for (; i < r.t.size(); ++i) {
    if (r.t[i] < r.t[i - 1]) break;
    if (at_ref_change && r.ref[i] != r.ref[i - 1]) break;
  }
  return i;
}

std::string Num(double v, char sep) {
  return FigureText(v, sep);
}

// Significant digits of levels and times; the rule table and the integrals keep 4.
constexpr int kLevelDigits = 6;

// v rounded to `digits` significant digits, as a double that FormatReal then
// writes with exactly those digits (its 15 drop the trailing zeros).
double RoundSignificant(double v, int digits) {
  char buf[64];
  const auto res = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific, digits - 1);
  double rounded = v;
  std::from_chars(buf, res.ptr, rounded);
  return rounded;
}

// v rounded to `decimals` decimal places; |v| below 1e15 (FormatReal's fixed range).
double RoundDecimals(double v, int decimals) {
  char buf[64];
  const auto res = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, decimals);
  double rounded = v;
  if (res.ec == std::errc()) std::from_chars(buf, res.ptr, rounded);
  return rounded;
}

// The smallest positive time between two neighbouring samples of [from, end).
double SmallestSpacing(std::span<const double> t, size_t from, size_t end) {
  double spacing = 0;
  for (size_t i = from + 1; i < end; ++i) {
    const double dt = t[i] - t[i - 1];
    if (dt > 0 && (spacing == 0 || dt < spacing)) spacing = dt;
  }
  return spacing;
}

}  // namespace

StepMetrics WindowMetrics(const ResponseRecord& r, size_t begin, size_t end, std::optional<double> target,
                          const MetricsOptions& o) {
  StepMetrics m;
  m.open_loop = !target.has_value();
  m.begin = begin;
  m.end = end;
  const size_t n = r.t.size();
  if (begin >= n || end > n || end <= begin) {
    m.refusal = "window too short: no samples after the step";
    return m;
  }
  m.t_step = r.t[begin];
  m.window = r.t[end - 1] - m.t_step;
  m.spacing = SmallestSpacing(r.t, begin > 0 ? begin - 1 : begin, end);
  if (!r.ref.empty()) {
    m.ref_before = r.ref[begin > 0 ? begin - 1 : begin];
    m.ref_after = r.ref[begin];
  }
  if (end - begin < kMinWindowSamples || !(m.window > 0)) {
    m.refusal = m.window > 0 ? "window too short: " + std::to_string(end - begin) + " samples after the step"
                             : "window too short: no time passes after the step";
    return m;
  }

  const auto t = r.t, y = r.y, u = r.u;
  m.y0 = y[begin > 0 ? begin - 1 : begin];
  m.target = target ? *target : FinalMean(t, y, begin, end, o.final_part);
  m.step = m.target - m.y0;
  const double size = std::max({1.0, std::abs(m.y0), std::abs(m.target)});
  if (std::abs(m.step) <= kZeroStep * size) {
    m.refusal =
        m.open_loop ? "zero step: y does not change" : "zero step: y was already at the new reference";
    return m;
  }
  const double sgn = m.step > 0 ? 1.0 : -1.0;
  const double abs_step = std::abs(m.step);

  // Rise time: first samples at or past the two levels.
  std::optional<size_t> i_low, i_high;
  // Peak, overshoot, undershoot, settling: one pass.
  size_t i_peak = begin;
  double over = 0, under = 0;
  std::optional<size_t> last_outside;
  const double band = o.settling_band * abs_step;
  for (size_t i = begin; i < end; ++i) {
    const double rise = sgn * (y[i] - m.y0);  // progress in the direction of the step
    if (!i_low && rise >= o.rise_low * abs_step) i_low = i;
    if (!i_high && rise >= o.rise_high * abs_step) i_high = i;
    if (rise > sgn * (y[i_peak] - m.y0)) i_peak = i;
    over = std::max(over, sgn * (y[i] - m.target));
    under = std::max(under, -rise);
    if (std::abs(y[i] - m.target) > band) last_outside = i;
  }
  if (i_low && i_high) m.rise_time = t[*i_high] - t[*i_low];
  m.peak = y[i_peak];
  m.peak_time = t[i_peak] - m.t_step;
  m.overshoot = 100 * over / abs_step;
  m.undershoot = 100 * under / abs_step;
  if (!last_outside) {
    m.settling_time = 0;
  } else if (*last_outside + 1 < end) {
    m.settling_time = t[*last_outside + 1] - m.t_step;
  }

  if (!m.open_loop && !r.ref.empty()) {
    // ref - y on the samples of the final part.
    const double y_final = FinalMean(t, y, begin, end, o.final_part);
    const double ref_final = FinalMean(t, r.ref, begin, end, o.final_part);
    m.steady_state_error = ref_final - y_final;
  }

  for (size_t i = begin; i + 1 < end; ++i) {
    const double dt = t[i + 1] - t[i];
    const double e0 = m.target - y[i], e1 = m.target - y[i + 1];
    m.iae += 0.5 * (std::abs(e0) + std::abs(e1)) * dt;
    m.ise += 0.5 * (e0 * e0 + e1 * e1) * dt;
    m.itae += 0.5 * ((t[i] - m.t_step) * std::abs(e0) + (t[i + 1] - m.t_step) * std::abs(e1)) * dt;
  }
  for (size_t i = begin > 0 ? begin : 1; i < end; ++i) m.effort += std::abs(u[i] - u[i - 1]);
  return m;
}

std::vector<StepMetrics> ReferenceStepMetrics(const ResponseRecord& r, const MetricsOptions& o) {
  std::vector<StepMetrics> out;
  if (r.ref.size() != r.t.size()) return out;
  for (size_t i = 1; i < r.t.size(); ++i) {
    if (r.ref[i] == r.ref[i - 1] || r.t[i] < r.t[i - 1]) continue;
    out.push_back(WindowMetrics(r, i, WindowEnd(r, i, true), r.ref[i], o));
  }
  return out;
}

StepMetrics StepTestMetrics(const ResponseRecord& r, const MetricsOptions& o) {
  size_t step = 1;
  while (step < r.u.size() && r.u[step] == r.u[0] && r.t[step] >= r.t[step - 1]) ++step;
  if (step >= r.u.size() || r.u[step] == r.u[0]) {
    StepMetrics m;
    m.open_loop = true;
    m.refusal = r.u.size() < 2 ? "window too short: fewer than two samples" : "no step: u does not change";
    return m;
  }
  return WindowMetrics(r, step, WindowEnd(r, step, false), std::nullopt, o);
}

std::string FigureText(double v, char decimal_sep) {
  return std::isfinite(v) ? FormatGeneral(v, 4, decimal_sep) : "out of range";
}

std::string LevelText(double v, char decimal_sep) {
  return std::isfinite(v) ? FormatReal(RoundSignificant(v, kLevelDigits), decimal_sep) : "out of range";
}

std::string TimeText(double v, double spacing, char decimal_sep) {
  if (!std::isfinite(v)) return "out of range";
  double shown = RoundSignificant(v, kLevelDigits);
  if (spacing > 0 && v != 0 && std::abs(v) < 1e15) {
    // Decimals that show half the spacing (a tolerance keeps 0.2 s at one
    // decimal despite log10's rounding), against those of 6 significant digits.
    const int needed = std::clamp(static_cast<int>(std::ceil(-std::log10(spacing / 2) - 1e-9)), 0, 15);
    const int have = kLevelDigits - 1 - static_cast<int>(std::floor(std::log10(std::abs(v))));
    if (needed > have) shown = RoundDecimals(v, needed);
  }
  return FormatReal(shown, decimal_sep);
}

std::string PercentText(double v, char decimal_sep) {
  return std::isfinite(v) ? FormatFixed(v, 7, 2, decimal_sep) : "out of range";
}

std::string FormatStepMetrics(const StepMetrics& m, int number, char sep, const MetricsOptions& o) {
  const auto level = [sep](double v) { return LevelText(v, sep); };
  const auto secs = [&m, sep](double v) { return TimeText(v, m.spacing, sep); };
  std::string text = "step " + std::to_string(number) + " at t = " + secs(m.t_step) + " s";
  if (m.open_loop) {
    text += " (step test: judged against the final value)";
  } else {
    text += ": ref " + level(m.ref_before) + " -> " + level(m.ref_after);
  }
  text += "\n";
  if (!m.refusal.empty()) return text + "  " + m.refusal + "\n";

  auto line = [&](const char* name, const std::string& value) {
    std::string l = std::string("  ") + name;
    l.resize(std::max<size_t>(l.size() + 1, 24), ' ');
    text += l + value + "\n";
  };
  auto pct = [&](double fraction) { return Num(100 * fraction, sep); };
  line("window", secs(m.window) + " s, " + std::to_string(m.end - m.begin) + " samples");
  line("y0, target", level(m.y0) + " V, " + level(m.target) + " V (step " + level(m.step) + " V)");
  line(("rise time " + pct(o.rise_low) + "-" + pct(o.rise_high) + " %").c_str(),
       m.rise_time ? secs(*m.rise_time) + " s" : "not reached");
  line("peak", level(m.peak) + " V at " + secs(m.peak_time) + " s");
  line("overshoot", PercentText(m.overshoot, sep) + " %");
  line("undershoot", PercentText(m.undershoot, sep) + " %");
  line(("settling time +-" + pct(o.settling_band) + " %").c_str(),
       m.settling_time ? secs(*m.settling_time) + " s" : "not settled");
  line("steady-state error", m.steady_state_error ? Num(*m.steady_state_error, sep) + " V" : "no reference");
  line("IAE", Num(m.iae, sep) + " V s");
  line("ISE", Num(m.ise, sep) + " V^2 s");
  line("ITAE", Num(m.itae, sep) + " V s^2");
  line("control effort", Num(m.effort, sep) + " V (total variation of u)");
  return text;
}

}  // namespace pidlab
