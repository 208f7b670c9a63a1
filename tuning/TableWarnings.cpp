/*
 * Produces the warnings that go with the step-test model. The record is judged from its step on, h
 * is compared with the dead time and T, and rows whose predicted loop is fragile or uncertain are
 * named. StepModelWarnings reads the record, h, L and T from the state and gathers these in a
 * fixed order, with the spacing warning first. LeaveOutSelfRegulatingRules works apart from this:
 * it edits the rule list in place and returns its own warning.
 */
#include "tuning/TableWarnings.h"

#include <algorithm>
#include <cmath>

#include "engine/NumberText.h"
#include "tuning/ResponseMetrics.h"
#include "tuning/StepAnalysis.h"

namespace pidlab {

namespace {

// Needs a non-empty span. Its callers pass tenths of at least 20 entries, so each span holds at
// least 2.
double Mean(std::span<const StepTestSample> r) {
  double sum = 0;
  for (const StepTestSample& e : r) sum += e.y;
  return sum / static_cast<double>(r.size());
}

// The noise's standard deviation from successive differences, which a slow
// drift of y hardly touches: the difference of two independent draws has
// twice the variance.
double NoiseDeviation(std::span<const StepTestSample> r) {
  // Needs at least 2 entries. For y = 1, 1.2, 1, 1.2 every difference is 0.2, the mean square is
  // 0.04, and the result is sqrt(0.04 / 2) ≈ 0.141.
  double sum = 0;
  for (size_t i = 1; i < r.size(); ++i) sum += (r[i].y - r[i - 1].y) * (r[i].y - r[i - 1].y);
  return std::sqrt(sum / (2.0 * static_cast<double>(r.size() - 1)));
}

}  // namespace

std::vector<std::string> StepRecordWarnings(std::span<const StepTestSample> record, char sep) {
  std::vector<std::string> w;
  // Entries before the step are dropped, so y0 is the level at the step.
  record = record.subspan(StepStart(record));
  const size_t n = record.size();
  // With fewer than 20 entries the tenths are too short to judge, so no warning is given.
  if (n < 20) return w;
  // For example, n = 57 gives tenth = 5. end is the mean of the last 5 entries, and before is the
  // mean of the 5 entries ahead of those.
  const size_t tenth = n / 10;
  const double y0 = record[0].y;
  const double end = Mean(record.subspan(n - tenth));
  const double change = end - y0;
  // A zero or non-finite change would make every relative measure below meaningless.
  if (change == 0 || !std::isfinite(change)) return w;
  // The last fifth: its two halves' means.
  const double before = Mean(record.subspan(n - 2 * tenth, tenth));
  // For example, y0 = 1, end = 3 and before = 2.95 give change = 2 and moved = 0.025. That is
  // above 0.02, so the warning reads 2.5 %.
  const double moved = std::abs(end - before) / std::abs(change);
  if (moved > kUnsettledPart) {
    w.push_back("the step test ends before y settles: over its last fifth y still moved " +
                PercentText(100 * moved, sep) + " % of its change, so k0, T and the table are uncertain");
  }
  // An inverse response: y first goes the other way, further than its noise.
  double against = 0;
  // against is the furthest y went from y0 opposite to the sign of the change. It stays 0 if y
  // never went that way.
  for (const StepTestSample& e : record) against = std::max(against, -(e.y - y0) * (change > 0 ? 1 : -1));
  const double noise_volts = NoiseDeviation(record);
  // Both tests must pass: a dip small against the change, or within four standard deviations of
  // the noise, gives no warning.
  if (against > kInversePart * std::abs(change) && against > 4 * noise_volts) {
    w.push_back(
        "y first moved against its change, by " + PercentText(100 * against / std::abs(change), sep) +
        " % of it (an inverse response): a first-order model with dead time does not describe it, and "
        "the rules read a dead time where the process goes the wrong way");
  }
  // Only the last fifth is used, where y should be flat, so the step itself does not count as
  // noise.
  const double noise = NoiseDeviation(record.subspan(n - 2 * tenth)) / std::abs(change);
  if (noise > kNoisyPart) {
    w.push_back(
        "the noise of y is " + PercentText(100 * noise, sep) +
        " % of the step's change (standard deviation): L and T of the two-level method are uncertain");
  }
  return w;
}

// Rules are removed in place and their names collected in list order, separated by commas.
std::string LeaveOutSelfRegulatingRules(std::vector<RuleProposal>& rules) {
  std::string names;
  std::erase_if(rules, [&](const RuleProposal& r) {
    if (!AssumesSelfRegulating(r.name)) return false;
    names += (names.empty() ? "" : ", ") + r.name;
    return true;
  });
  if (names.empty()) return {};
  return "the model is integrating: " + names +
         " assume a self-regulating process (their settings rest on its lag T) and are not proposed";
}

std::vector<std::string> SamplingWarnings(const PredictionSetup& setup, double L, double T, char sep) {
  std::vector<std::string> w;
  const double h = setup.h;
  const double tau = ModelDeadTime(L, setup);
  // For example, h = 0.5 with a dead time of 0.8 warns, since 0.5 > 0.4.
  if (h > kCoarsePart * tau || h > kCoarsePart * T) {
    w.push_back("h = " + FormatReal(h, sep) + " s is more than half of the process dead time " +
                FigureText(tau, sep) + " s or of T = " + FigureText(T, sep) +
                " s: the rules were made for a sampling period small against both, and the record "
                "resolves the dead time and the lag poorly");
  }
  return w;
}

std::vector<std::string> FragileRowWarnings(const std::vector<RuleRow>& rows, char sep) {
  std::string names, uncertain;
  auto add = [](std::string& list, const std::string& name) { list += (list.empty() ? "" : ", ") + name; };
  for (const RuleRow& row : rows) {
    const Prediction& p = row.prediction;
    if (p.uncertain) add(uncertain, row.rule.name);
    // An uncertain row is named only in the uncertain list. Rows that are refused, unstable or
    // without a robustness figure are not judged on Ms.
    if (p.uncertain || !p.refusal.empty() || p.unstable || !p.robustness.refusal.empty()) continue;
    if (p.robustness.Ms > kFragileMs) add(names, row.rule.name);
  }
  std::vector<std::string> w;
  if (!names.empty())
    w.push_back("Ms above " + FormatReal(kFragileMs, sep) +
                " (a loop that a small change of the process can make unstable): " + names);
  if (!uncertain.empty())
    w.push_back("stability uncertain, shown as \"uncertain\": " + uncertain +
                " (the record is too coarse to tell: h is at least twice T, or L is under two sampling "
                "periods so that the process dead time is lost; on the model each is fragile or unstable)");
  return w;
}

std::vector<std::string> StepModelWarnings(const ControllerState& s, const std::vector<RuleRow>& rows,
                                           char sep) {
  // st_n is clamped to between 0 and the array's size, so the span never reaches past st_data.
  const size_t count = std::min<size_t>(static_cast<size_t>(std::max(s.st_n, 0)), s.st_data.size());
  const std::span<const StepTestSample> record(s.st_data.data(), count);
  std::vector<std::string> w = StepRecordWarnings(record, sep);
  if (std::string spacing = RecordSpacingWarning(record, s.h, sep); !spacing.empty())
    w.insert(w.begin(), std::move(spacing));
  // After the record and spacing warnings come the sampling warning, then the Ms rows, then the
  // uncertain rows.
  for (std::vector<std::string> more :
       {SamplingWarnings({s.h, s.N, s.c_h}, s.L, s.T, sep), FragileRowWarnings(rows, sep)})
    w.insert(w.end(), more.begin(), more.end());
  return w;
}

}  // namespace pidlab
