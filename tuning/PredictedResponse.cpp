#include "tuning/PredictedResponse.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "engine/Board.h"
#include "engine/ControllerState.h"
#include "engine/NumberText.h"
#include "engine/SampleTick.h"
#include "tuning/ModelLoop.h"
#include "tuning/ResponseMetrics.h"

namespace pidlab {

const std::array<const char*, kRuleColumns> kRuleColumnNames = {
    "rule",           "K",  "Ti [s]", "Td [s]", "overshoot [%]", "settling [s]", "IAE ref [V·s]",
    "IAE load [V·s]", "Ms", "GM",     "PM [°]"};

namespace {

// The operating point: the output in the middle of its range 0..5 V.
constexpr double kU0 = 2.5;
// The largest output excursion a step may cause by the scaling below, V, well
// inside the 2.5 V to either limit: reaching a limit means divergence.
constexpr double kExcursion = 0.5;
// A normalised deviation this large is a diverging loop, even before the
// output reaches its limit.
constexpr double kDiverged = 1e3;
// Each phase spans this many (L + T): slow rules settle well within it.
constexpr double kPhaseSpans = 12;

enum class StepOf { Reference, Load };

// One phase, deviations from the operating point per unit step: the loop at
// rest for one tick, then the step and `ticks` ticks after it; times from the
// rest tick, as the data log has them. Cut short where the loop diverges.
struct PhaseRecord {
  std::vector<double> t, y, u, ref;
  bool stable = true;
};

PhaseRecord RunPhase(ControllerState& s, StepOf what, double step, int ticks) {
  NoBoard board;
  const double h = s.h;
  const double y_op = RestModelLoop(s, kU0);
  PhaseRecord r;
  for (auto* v : {&r.t, &r.y, &r.u, &r.ref}) v->reserve(1 + static_cast<size_t>(ticks));
  const double t0 = s.t;
  auto tick = [&]() {
    SampleTick(s, board);
    // The data log's view: this tick's time (before the advance) and values.
    r.t.push_back(s.t - h - t0);
    r.y.push_back((s.y_f - y_op) / step);
    r.u.push_back((s.u - kU0) / step);
    r.ref.push_back((s.ref - y_op) / step);
    const double e = r.ref.back() - r.y.back();
    return std::isfinite(e) && std::abs(e) < kDiverged && !s.sat;
  };
  r.stable = tick();
  if (what == StepOf::Reference) {
    s.ref += step;
  } else {
    s.load = step;
  }
  for (int k = 0; k < ticks && r.stable; ++k) r.stable = tick();
  return r;
}

// The plot's view of a phase: see ResponseTrace.
ResponseTrace TraceOf(const PhaseRecord& r) {
  ResponseTrace trace;
  if (r.t.size() < 2) return trace;
  const size_t steps = r.t.size() - 1;  // the step's tick and those after it
  // The rest sample, every stride-th from the step's and the last: at most
  // kTraceMaxSamples.
  const size_t stride = std::max<size_t>(1, (steps - 1 + kTraceMaxSamples - 4) / (kTraceMaxSamples - 3));
  auto keep = [&](size_t i, double t) {
    trace.t.push_back(t);
    trace.y.push_back(r.y[i]);
    trace.u.push_back(r.u[i]);
  };
  keep(0, 0);
  for (size_t i = 1; i < r.t.size(); i += stride) keep(i, r.t[i] - r.t[1]);
  if ((steps - 1) % stride != 0) keep(r.t.size() - 1, r.t.back() - r.t[1]);
  return trace;
}

// Columns of a text on a terminal: its UTF-8 characters (·, °, ∞ take one).
size_t Width(const std::string& text) {
  return static_cast<size_t>(std::count_if(
      text.begin(), text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

}  // namespace

Prediction LoopResponse(const LoopProcess& process, double K, double Ti, double Td,
                        const PredictionSetup& setup, double span) {
  Prediction p;
  // Each phase runs on a loop of its own, so that the load step starts from
  // rest and not from the tail of the reference step.
  auto ref_loop = std::make_unique<ControllerState>();
  auto load_loop = std::make_unique<ControllerState>();
  if (std::string why = SetUpLoop(*ref_loop, process, K, Ti, Td, setup); !why.empty()) {
    p.refusal = why;
    p.robustness.refusal = why;
    return p;
  }
  SetUpLoop(*load_loop, process, K, Ti, Td, setup);
  p.robustness = LoopRobustness(*ref_loop);
  const ControllerState& s = *ref_loop;
  const double h = s.h;
  const double k0 = std::abs(s.km);
  const int ticks =
      static_cast<int>(std::clamp(std::ceil(span / h), 10.0, static_cast<double>(kPredictionMaxTicks)));
  p.phase = ticks * h;

  // Steps small enough that the output moves by about kExcursion at most: the
  // kick of a reference step is K times its size and the output settles
  // 1/k0 times it away; a load step moves y by k0 times its size.
  const double ref_step = kExcursion / (3 * std::max(std::abs(s.K), 1 / k0));
  const double load_step = kExcursion / (3 * std::max(1.0, std::abs(s.K * k0)));

  const PhaseRecord ref = RunPhase(*ref_loop, StepOf::Reference, ref_step, ticks);
  const PhaseRecord load = RunPhase(*load_loop, StepOf::Load, load_step, ticks);
  p.reference_trace = TraceOf(ref);
  p.load_trace = TraceOf(load);
  // A loop that diverges too slowly for the phases to see is unstable all the same.
  p.unstable = !ref.stable || !load.stable || p.robustness.refusal == kUnstableLoop;
  if (p.unstable) return p;

  for (size_t i = 1; i + 1 < load.t.size(); ++i) {
    const double e0 = load.ref[i] - load.y[i], e1 = load.ref[i + 1] - load.y[i + 1];
    p.load_iae += 0.5 * (std::abs(e0) + std::abs(e1)) * (load.t[i + 1] - load.t[i]);
  }
  for (size_t i = 1; i < load.t.size(); ++i)
    p.load_peak = std::max(p.load_peak, std::abs(load.ref[i] - load.y[i]));
  p.reference = WindowMetrics(ResponseRecord{ref.t, ref.y, ref.u, ref.ref}, 1, ref.t.size(), ref.ref[1]);
  return p;
}

Prediction PredictResponse(double k0, double L, double T, double K, double Ti, double Td,
                           const PredictionSetup& setup) {
  return LoopResponse({k0, T, 0, ModelDeadTime(L, setup)}, K, Ti, Td, setup, PredictionSpan(L, T));
}

double PredictionSpan(double L, double T) {
  return kPhaseSpans * (std::abs(L) + std::abs(T));
}

std::vector<RuleRow> PredictRules(double k0, double L, double T, const std::vector<RuleProposal>& rules,
                                  const PredictionSetup& setup) {
  return PredictRules(BoxPredictionModel(k0, L, T, setup), rules, setup);
}

std::vector<RuleRow> PredictRules(const PredictionModel& model, const std::vector<RuleProposal>& rules,
                                  const PredictionSetup& setup) {
  std::vector<RuleRow> rows;
  rows.reserve(rules.size());
  for (const RuleProposal& rule : rules) {
    Prediction p = LoopResponse(model.process, rule.K, rule.Ti, rule.Td, setup, model.span);
    // A robust row keeps its figures: a model error that the record cannot
    // resolve moves them but does not turn a loop of ample margins unstable.
    const bool fragile = p.unstable || !p.robustness.refusal.empty() || p.robustness.Ms > kFragileMs;
    p.uncertain = model.in_doubt && p.refusal.empty() && fragile;
    rows.push_back({rule, std::move(p)});
  }
  return rows;
}

std::array<std::string, kRuleColumns> RuleRowTexts(const RuleRow& row, char sep) {
  const Prediction& p = row.prediction;
  std::array<std::string, kRuleColumns> c;
  c[0] = row.rule.name;
  c[1] = FigureText(row.rule.K, sep);
  c[2] = FigureText(row.rule.Ti, sep);
  c[3] = FigureText(row.rule.Td, sep);
  std::string none;
  if (!p.refusal.empty()) {
    none = p.refusal;
  } else if (p.uncertain) {
    none = "uncertain";
  } else if (p.unstable) {
    none = "unstable";
  }
  if (!none.empty()) {
    for (int i = 4; i < kRuleColumns; ++i) c[i] = none;
    return c;
  }
  const Robustness& r = p.robustness;
  if (!r.refusal.empty()) {
    for (int i = 8; i < kRuleColumns; ++i) c[i] = r.refusal;
  } else {
    c[8] = FigureText(r.Ms, sep);
    c[9] = r.gain_margin ? FigureText(*r.gain_margin, sep) : "∞";
    c[10] = r.phase_margin_deg ? FigureText(*r.phase_margin_deg, sep) : "none";
  }
  if (!p.reference.refusal.empty()) {
    for (int i = 4; i < 8; ++i) c[i] = p.reference.refusal;
    return c;
  }
  c[4] = PercentText(p.reference.overshoot, sep);
  c[5] = p.reference.settling_time ? FigureText(*p.reference.settling_time, sep) : "not settled";
  c[6] = FigureText(p.reference.iae, sep);
  c[7] = FigureText(p.load_iae, sep);
  return c;
}

std::string FormatRuleTable(const std::vector<RuleRow>& rows, char sep) {
  std::vector<std::array<std::string, kRuleColumns>> cells;
  std::array<std::string, kRuleColumns> head;
  for (int i = 0; i < kRuleColumns; ++i) head[i] = kRuleColumnNames[i];
  cells.push_back(head);
  for (const RuleRow& row : rows) cells.push_back(RuleRowTexts(row, sep));
  std::array<size_t, kRuleColumns> width{};
  for (const auto& line : cells) {
    for (int i = 0; i < kRuleColumns; ++i) width[i] = std::max(width[i], Width(line[i]));
  }
  std::string text;
  for (const auto& line : cells) {
    std::string l;
    for (int i = 0; i < kRuleColumns; ++i) {
      l += line[i];
      if (i + 1 < kRuleColumns) l.append(width[i] + 2 - Width(line[i]), ' ');
    }
    text += l + "\n";
  }
  return text;
}

std::string PredictionAssumptions(const PredictionSetup& setup, char sep) {
  return "Predicted on the identified model, linear, without output limits, for unit steps (the load step "
         "from "
         "rest); P on the error, D on the measurement, h = " +
         FormatReal(setup.h, sep) + " s, N = " + FormatReal(setup.N, sep) +
         "; the process dead time taken as L - (c_h + 1) h = L - " +
         FormatReal((setup.c_h + 1) * setup.h, sep) +
         " s, not below 0 (the loop's tick adds its own delay); Ms, GM, PM of the discrete loop.";
}

std::string PredictionAssumptions(const PredictionModel& model, const PredictionSetup& setup, char sep) {
  if (model.source == PredictionSource::Box) return PredictionAssumptions(setup, sep);
  return "Predicted on " + PredictionModelText(model, setup, sep) +
         " (the rules read the box's k0, L, T), linear, without output limits, for unit steps (the load "
         "step from rest); P on the error, D on the measurement, h = " +
         FormatReal(setup.h, sep) + " s, N = " + FormatReal(setup.N, sep) +
         "; Ms, GM, PM of the discrete loop.";
}

}  // namespace pidlab
