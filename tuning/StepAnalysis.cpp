#include "tuning/StepAnalysis.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstddef>
#include <optional>
#include <string>
#include <utility>

#include "engine/NumberText.h"

namespace pidlab {
namespace {

// A u that does not hold still after the step.
StepBox UMovesRefusal() {
  return AnalysisRefusal("u does", "not hold", "still:", "no model");
}

// Level of the 63 % time: 1 - 1/e to two digits.
constexpr double kLevel63 = 0.63;

StepModel Refused(StepBox box) {
  StepModel m;
  m.box = std::move(box);
  return m;
}

double MeanY(std::span<const StepTestSample> r, size_t a, size_t b, size_t c) {
  return (r[a].y + r[b].y + r[c].y) / 3;
}

double MeanT(std::span<const StepTestSample> r, size_t i) {
  return (r[i].t + r[i - 1].t + r[i - 2].t) / 3;
}

// The first entry where the response, seen in the direction of the step,
// has covered the fraction lev of its change; none if no entry does.
std::optional<size_t> Crossing(std::span<const StepTestSample> r, int sign, double lev, double y_0,
                               double y_end) {
  const double s = sign;
  const double threshold = (s * lev) * (y_end - y_0);
  for (size_t i = 0; i < r.size(); ++i) {
    if (s * (r[i].y - y_0) >= threshold) return i;
  }
  return std::nullopt;
}

// Two values of u that a record holding u still may show: equal, or apart by
// the last digits of the 15 a file keeps.
bool SameLevel(double a, double b) {
  return std::abs(a - b) <= 1e-12 * std::max({1.0, std::abs(a), std::abs(b)});
}

bool LevelUsable(double lev) {
  return lev > 0 && lev < 1;
}

// The two-level method on a record whose entry 0 is the last one before the step.
StepModel AnalyseFromStep(std::span<const StepTestSample> record, int sign, double lev1, double lev2,
                          double c_h, double h) {
  if (record.size() < 3) return Refused(AnalysisRefusal("Too few", "entries:", "3 needed", "    "));
  if (!LevelUsable(lev1)) return Refused(AnalysisRefusal("lev1 must", "be above 0", "and below", "1"));
  if (!LevelUsable(lev2)) return Refused(AnalysisRefusal("lev2 must", "be above 0", "and below", "1"));
  if (lev1 == lev2) return Refused(AnalysisRefusal("lev1 and", "lev2 must", "differ", "    "));
  if (sign == 0) return Refused(AnalysisRefusal("step is 0:", "no", "direction", "    "));

  const size_t n = record.size() - 1;
  // One step and then a held u, or the response is not the step's alone (a
  // running loop, or u changed again by hand).
  for (size_t i = 2; i <= n; ++i) {
    if (!SameLevel(record[i].u, record[1].u)) return Refused(UMovesRefusal());
  }
  const double y_end = MeanY(record, n, n - 1, n - 2);
  const double y_0 = MeanY(record, 0, 1, 2);
  const double du = record[n].u - record[0].u;
  if (du == 0) return Refused(AnalysisRefusal("u did not", "change:", "no gain", "    "));
  if (y_end == y_0) return Refused(AnalysisRefusal("y did not", "change:", "no model", "    "));

  struct Level {
    double lev;
    const char* name;
    size_t index = 0;
  } levels[] = {{lev1, "lev1"}, {lev2, "lev2"}, {kLevel63, "63%"}};
  for (Level& l : levels) {
    const std::optional<size_t> i = Crossing(record, sign, l.lev, y_0, y_end);
    if (!i) return Refused(AnalysisRefusal(std::string(l.name) + " not", "reached:", "no model", "    "));
    // The crossing time is a mean over the entry and the two before it.
    if (*i < 2) {
      return Refused(AnalysisRefusal(std::string(l.name) + " met", "at entry " + std::to_string(*i),
                                     "no model", "    "));
    }
    l.index = *i;
  }

  const double t_0 = (record[0].t + record[1].t + record[2].t) / 3;
  const double t_1 = MeanT(record, levels[0].index);
  const double t_2 = MeanT(record, levels[1].index);
  const double t_63 = MeanT(record, levels[2].index);

  StepModel m;
  m.k0 = (y_end - y_0) / du;
  m.T = (t_2 - t_1) / (std::log(1 - lev1) - std::log(1 - lev2));
  m.L = std::log(1 - lev1) * m.T + (t_1 - t_0) + c_h * h;
  m.T63 = t_63 - t_0;
  if (!std::isfinite(m.k0) || !std::isfinite(m.T) || !std::isfinite(m.L) || !std::isfinite(m.T63)) {
    return Refused(AnalysisRefusal("Numbers", "out of", "range:", "no model"));
  }
  m.ok = true;
  return m;
}

}  // namespace

size_t StepStart(std::span<const StepTestSample> record) {
  // The step begins the last stretch over which u holds still: a loop that
  // ran before a manual step moves u with the noise, by more than the step at
  // times, but never holds it.
  size_t start = record.size();
  while (start > 1 && SameLevel(record[start - 2].u, record.back().u)) --start;
  return start >= 2 ? start - 2 : 0;
}

std::string StepFoundNote(const StepModel& m, char decimal_sep) {
  std::string note;
  if (m.first != 0) {
    note = "step found at t = " + FormatReal(m.t_step, decimal_sep) + " s; " + std::to_string(m.first) +
           (m.first == 1 ? " sample" : " samples") + " before it ignored";
  }
  if (!m.warning.empty()) note += (note.empty() ? "" : "; ") + m.warning;
  return note;
}

double RecordSpacing(std::span<const StepTestSample> record) {
  if (record.size() < 3) return 0;
  const double mean = (record.back().t - record[1].t) / static_cast<double>(record.size() - 2);
  char text[40];
  const std::to_chars_result end =
      std::to_chars(text, text + sizeof text, mean, std::chars_format::general, 12);
  double rounded = mean;
  if (end.ec == std::errc()) std::from_chars(text, end.ptr, rounded);
  return rounded;
}

StepModel AnalyseStepTest(std::span<const StepTestSample> record, int sign, double lev1, double lev2,
                          double c_h, double h) {
  const size_t first = StepStart(record);
  // u moved before its last change, and holds still for fewer than the three
  // entries a model needs after it: a loop that ran to the end, no step response.
  if (first + 3 >= record.size() && first > 0) {
    bool moved = false;
    for (size_t i = 1; i <= first; ++i) moved = moved || !SameLevel(record[i].u, record[0].u);
    if (moved) {
      StepModel m = Refused(UMovesRefusal());
      m.first = first;
      m.t_step = record[first + 1].t;
      return m;
    }
  }
  StepModel m = AnalyseFromStep(record.subspan(first), sign, lev1, lev2, c_h, h);
  m.first = first;
  if (first + 1 < record.size()) m.t_step = record[first + 1].t;
  return m;
}

StepBox AnalysisBox(const StepModel& m, char decimal_sep) {
  StepBox b;
  b.paint = BoxPaint::Window;
  b.lines = {"k0=" + FormatGeneral(m.k0, kBoxGainDigits, decimal_sep),
             "L=" + FormatGeneral(m.L, 4, decimal_sep), "T=" + FormatGeneral(m.T, 4, decimal_sep),
             "T63=" + FormatGeneral(m.T63, 4, decimal_sep)};
  return b;
}

std::string RecordSpacingWarning(std::span<const StepTestSample> record, double h, char decimal_sep) {
  const double spacing = RecordSpacing(record);
  if (!(spacing > 0) || std::abs(spacing - h) <= 0.01 * h) return {};
  return "the record's spacing, " + FormatReal(spacing, decimal_sep) + " s, is not the h in force, " +
         FormatReal(h, decimal_sep) + " s; L counts c_h periods of h";
}

StepModel StopAndAnalyse(ControllerState& s, double lev1, double lev2, std::optional<double> c_h,
                         char decimal_sep) {
  if (s.st_n < 1) return Refused(MustStartBox());
  s.st_running = false;
  if (std::isfinite(lev1)) s.lev1 = lev1;
  if (std::isfinite(lev2)) s.lev2 = lev2;
  if (c_h && std::isfinite(*c_h)) s.c_h = *c_h;
  const int sign = s.step > 0 ? 1 : s.step < 0 ? -1 : 0;
  const size_t count = s.st_n < kStepTestCapacity ? static_cast<size_t>(s.st_n) : s.st_data.size();
  const std::span<const StepTestSample> record(s.st_data.data(), count);
  StepModel m = AnalyseStepTest(record, sign, lev1, lev2, c_h.value_or(0), s.h);
  // k0 comes from the record's own change of u; a change other than the step
  // (a record edited, or loaded from elsewhere) is worth a word, as the step's
  // sign chose the direction of the level searches.
  std::string warning;
  if (m.ok && m.first + 1 < count) {
    const double du = record[count - 1].u - record[m.first].u;
    if (!SameLevel(du, s.step) && std::isfinite(s.step) && s.step != 0) {
      warning = "the change of u in the record, " + FormatReal(du, decimal_sep) + " V, is not the step of " +
                FormatReal(s.step, decimal_sep) + " V; k0 is taken from the record's change";
    }
  }
  if (const std::string spacing = RecordSpacingWarning(record, s.h, decimal_sep); m.ok && !spacing.empty()) {
    warning += (warning.empty() ? "" : "; ") + spacing;
  }
  m.warning = warning;
  if (!m.ok) return m;
  s.k0 = m.k0;
  s.T = m.T;
  if (c_h) s.L = m.L;
  m.box = AnalysisBox(m, decimal_sep);
  return m;
}

}  // namespace pidlab
