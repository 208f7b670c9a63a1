#include "tuning/PredictedResponse.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "engine/Board.h"
#include "engine/ControllerState.h"
#include "engine/SampleTick.h"
#include "engine/SettingRules.h"
#include "tuning/ResponseMetrics.h"

namespace pidlab {

const std::array<const char*, kRuleColumns> kRuleColumnNames = {
    "rule", "K", "Ti", "Td", "overshoot %", "settling s", "IAE ref", "IAE load"};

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

struct Loop {
  std::unique_ptr<ControllerState> s = std::make_unique<ControllerState>();
  NoBoard board;
  double y_op = 0;
};

// The loop at rest at the operating point; empty text or why not.
std::string Prepare(Loop& loop, double k0, double L, double T, double K, double Ti, double Td,
                    const PredictionSetup& setup) {
  ControllerState& s = *loop.s;
  s.Simulation = true;
  s.sigma = 0;
  s.quant = 0;
  SetH(s, setup.h);
  SetN(s, setup.N);
  SetKm(s, k0);
  SetT1(s, T);
  SetT2(s, 0);  // the rule raises it to its lower bound
  SetTau(s, L);
  if (std::abs(UsedDeadTime(s) - L) > 1e-9 * std::max(1.0, L)) return "dead time too long for h";
  SetK(s, K);
  SetTi(s, Ti);
  SetTd(s, Td);
  if (s.K == 0) return "K is 0";

  loop.y_op = k0 * kU0;
  s.sim_x1 = s.sim_y = loop.y_op;
  std::fill(s.u_hist.begin(), s.u_hist.end(), kU0);
  s.y_f = s.y_d = s.y_d_prev = loop.y_op;
  s.ref = s.ref_f = loop.y_op;
  s.u = s.u_reg = kU0;
  s.I_state = kU0 * s.Ti / s.K;  // the integral part holds the output
  return {};
}

}  // namespace

Prediction PredictResponse(double k0, double L, double T, double K, double Ti, double Td,
                           const PredictionSetup& setup) {
  Prediction p;
  Loop loop;
  if (std::string why = Prepare(loop, k0, L, T, K, Ti, Td, setup); !why.empty()) {
    p.refusal = why;
    return p;
  }
  ControllerState& s = *loop.s;
  const double h = s.h;
  const int ticks = static_cast<int>(
      std::clamp(std::ceil(kPhaseSpans * (L + T) / h), 10.0, static_cast<double>(kPredictionMaxTicks)));
  p.phase = ticks * h;

  // Steps small enough that the output moves by about kExcursion at most: the
  // kick of a reference step is K times its size and the output settles
  // 1/k0 times it away; a load step moves y by k0 times its size.
  const double ref_step = kExcursion / (3 * std::max(std::abs(s.K), 1 / k0));
  const double load_step = kExcursion / (3 * std::max(1.0, std::abs(s.K * k0)));

  // Deviations from the operating point: one sample at rest, the reference
  // phase, the load phase.
  const size_t n = 1 + 2 * static_cast<size_t>(ticks);
  std::vector<double> t, y, u, ref;
  for (auto* v : {&t, &y, &u, &ref}) v->reserve(n);
  const double t0 = s.t;
  double scale = ref_step;  // of the phase running, for the divergence test
  auto tick = [&]() {
    SampleTick(s, loop.board);
    // The data log's view: this tick's time (before the advance) and values.
    t.push_back(s.t - h - t0);
    y.push_back(s.y_f - loop.y_op);
    u.push_back(s.u - kU0);
    ref.push_back(s.ref - loop.y_op);
    const double yn = (y.back() - ref.back()) / scale;
    return std::isfinite(yn) && std::abs(yn) < kDiverged && !s.sat;
  };

  bool stable = tick();
  s.ref = loop.y_op + ref_step;
  for (int k = 0; k < ticks && stable; ++k) stable = tick();
  const size_t load_begin = t.size();
  scale = load_step;
  s.load = load_step;
  for (int k = 0; k < ticks && stable; ++k) stable = tick();
  p.unstable = !stable;
  if (!stable) return p;

  // Per unit load step.
  for (size_t i = load_begin; i + 1 < n; ++i) {
    const double e0 = ref[i] - y[i], e1 = ref[i + 1] - y[i + 1];
    p.load_iae += 0.5 * (std::abs(e0) + std::abs(e1)) * (t[i + 1] - t[i]) / load_step;
  }
  for (size_t i = load_begin; i < n; ++i)
    p.load_peak = std::max(p.load_peak, std::abs(ref[i] - y[i]) / load_step);
  // Per unit reference step.
  for (auto* v : {&y, &u, &ref}) {
    v->resize(load_begin);
    for (double& x : *v) x /= ref_step;
  }
  t.resize(load_begin);
  p.reference = WindowMetrics(ResponseRecord{t, y, u, ref}, 1, load_begin, ref[1]);
  return p;
}

std::vector<RuleRow> PredictRules(double k0, double L, double T, const std::vector<RuleProposal>& rules,
                                  const PredictionSetup& setup) {
  std::vector<RuleRow> rows;
  rows.reserve(rules.size());
  for (const RuleProposal& rule : rules) {
    rows.push_back({rule, PredictResponse(k0, L, T, rule.K, rule.Ti, rule.Td, setup)});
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
  } else if (p.unstable) {
    none = "unstable";
  } else if (!p.reference.refusal.empty()) {
    none = p.reference.refusal;
  }
  if (!none.empty()) {
    for (int i = 4; i < kRuleColumns; ++i) c[i] = none;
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
    for (int i = 0; i < kRuleColumns; ++i) width[i] = std::max(width[i], line[i].size());
  }
  std::string text;
  for (const auto& line : cells) {
    std::string l;
    for (int i = 0; i < kRuleColumns; ++i) {
      std::string cell = line[i];
      if (i + 1 < kRuleColumns) cell.resize(width[i] + 2, ' ');
      l += cell;
    }
    text += l + "\n";
  }
  return text;
}

}  // namespace pidlab
