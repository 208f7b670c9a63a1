// The rule table's predictions against the loop itself: a step test of a
// simulated process is recorded by the engine and analysed as the step-test
// box does, each rule's row is predicted from that model, and the loop is run
// by the engine with the row's K, Ti, Td on the process that made the record.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/EngineStartup.h"
#include "engine/SampleTick.h"
#include "engine/SettingRules.h"
#include "tuning/PredictedResponse.h"
#include "tuning/RuleTable.h"
#include "tuning/StepAnalysis.h"
#include "tuning/StepTest.h"
#include "tuning/TableWarnings.h"
#include "tuning/TuningRule.h"

using namespace pidlab;

namespace {

class Capture final : public TickHooks {
 public:
  void StepTestCapture(ControllerState& s, const TickValues&) override {
    if (CaptureStepTestSample(s)) s.st_running = false;
  }
};

struct Process {
  const char* name;
  LoopProcess p;
};

// A step test from u = 1 V by 1 V, settled before, recorded for `span` s;
// leaves the model in s (k0, L, T) as "Stop steptest" does.
void RecordStepTest(ControllerState& s, const LoopProcess& p, double h, double span, double sigma) {
  NoBoard board;
  Capture hooks;
  StartEngine(s, board, 1u);
  SetH(s, h);
  SetSimulation(s, true, {p.km, p.T1, p.T2, p.tau});
  SetSigma(s, sigma);
  SetManual(s, true);
  s.u_man = 1;
  const double settle = 10 * (p.T1 + p.T2) + p.tau;
  for (double t = 0; t < settle; t += h) SampleTick(s, board, hooks);
  StartStepTest(s, 1);
  for (double t = 0; t < span && s.st_running; t += h) SampleTick(s, board, hooks);
}

struct Row {
  std::string rule;
  Prediction predicted, run;
  std::string text;  // the table's overshoot cell
};

std::vector<Row> Check(const LoopProcess& p, double h, double sigma = 0,
                       std::vector<std::string>* warnings = nullptr) {
  auto s = std::make_unique<ControllerState>();
  const double span = std::min(std::max(7 * (p.T1 + p.T2) + 2 * p.tau, 30 * h), (kStepTestCapacity - 10) * h);
  RecordStepTest(*s, p, h, span, sigma);
  const StepModel box = StopAndAnalyse(*s, 0.3, 0.8, 1.0, '.');
  EXPECT_TRUE(box.ok) << box.box.Joined();
  if (std::getenv("PIDLAB_SHOW_TABLE"))
    std::cout << "model k0 " << s->k0 << " L " << s->L << " T " << s->T << " (L - tau - 2h)/h "
              << (s->L - p.tau - 2 * h) / h << "\n";
  std::vector<RuleProposal> rules;
  const TuningResult window = ProposeTuning(*s, TuningFactors{});
  if (window.pid.ok) rules.push_back({kWindowRuleName, window.pid.K, window.pid.Ti, window.pid.Td});
  const RuleSet classic = ClassicRules(s->k0, s->L, s->T);
  rules.insert(rules.end(), classic.rules.begin(), classic.rules.end());
  const PredictionSetup setup{h, 10, 1};
  const PredictionModel model = StepTestPredictionModel(*s, 1.0);
  if (std::getenv("PIDLAB_SHOW_TABLE"))
    std::cout << "prediction model " << (model.source == PredictionSource::Fit ? "fit" : "box") << " k "
              << model.process.km << " T " << model.process.T1 << " tau " << model.process.tau << "\n";
  EXPECT_EQ(model.source, PredictionSource::Fit);
  const std::vector<RuleRow> table = PredictRules(model, rules, setup);
  if (warnings) *warnings = FragileRowWarnings(table, '.');
  std::vector<Row> rows;
  for (const RuleRow& r : table) {
    if (std::getenv("PIDLAB_SHOW_TABLE")) {
      const Prediction b = PredictResponse(s->k0, s->L, s->T, r.rule.K, r.rule.Ti, r.rule.Td, setup);
      std::cout << "  box model " << r.rule.name << ": overshoot " << b.reference.overshoot << ", settling "
                << b.reference.settling_time.value_or(-1) << ", IAE " << b.reference.iae << ", load IAE "
                << b.load_iae << ", Ms " << b.robustness.Ms << ", unstable " << b.unstable << "\n";
    }
    rows.push_back({r.rule.name, r.prediction,
                    LoopResponse(p, r.rule.K, r.rule.Ti, r.rule.Td, setup, model.span),
                    RuleRowTexts(r, '.')[4]});
  }
  return rows;
}

double RelativeError(double predicted, double run) {
  return std::abs(predicted - run) / std::max(std::abs(run), 1e-12);
}

void Show(const std::string& where, const Row& row) {
  if (!std::getenv("PIDLAB_SHOW_TABLE")) return;
  const Prediction& a = row.predicted;
  const Prediction& b = row.run;
  std::cout << where << " " << row.rule << ": overshoot " << a.reference.overshoot << " / "
            << b.reference.overshoot << ", settling " << a.reference.settling_time.value_or(-1) << " / "
            << b.reference.settling_time.value_or(-1) << ", IAE " << a.reference.iae << " / "
            << b.reference.iae << ", load IAE " << a.load_iae << " / " << b.load_iae << ", Ms "
            << a.robustness.Ms << " / " << b.robustness.Ms << ", unstable " << a.unstable << " / "
            << b.unstable << "\n";
}

// The goals for a row the table shows stable with Ms below 2.5.
void ExpectWithinGoals(const Row& row) {
  const Prediction& a = row.predicted;
  const Prediction& b = row.run;
  EXPECT_EQ(a.unstable, b.unstable);
  if (a.unstable || b.unstable || a.robustness.Ms >= 2.5) return;
  ASSERT_EQ(a.reference.refusal, "");
  ASSERT_EQ(b.reference.refusal, "");
  EXPECT_NEAR(a.reference.overshoot, b.reference.overshoot, 3);
  EXPECT_LE(RelativeError(a.reference.iae, b.reference.iae), 0.10);
  EXPECT_LE(RelativeError(a.load_iae, b.load_iae), 0.10);
  ASSERT_EQ(a.reference.settling_time.has_value(), b.reference.settling_time.has_value());
  if (a.reference.settling_time) {
    EXPECT_LE(RelativeError(*a.reference.settling_time, *b.reference.settling_time), 0.10);
  }
}

// First order with dead time from lag-dominated to dead-time dominated.
const Process kProcesses[] = {
    {"lag dominated", {1.3, 5, 0, 0.5}},
    {"balanced", {1, 2, 0, 1}},
    {"dead-time dominated", {2, 1, 0, 2}},
};

// The model as a least-squares fit gives it, the process's own k, T and tau,
// with L = tau + h + c_h h: the prediction takes the tick's delay and c_h h
// off again and must be the loop itself, at every h up to half the dead time
// and for every rule, the unstable ones included.
TEST(PredictionAgainstLoop, ModelWithTheProcessDeadTimeIsTheLoop) {
  for (const Process& process : kProcesses) {
    for (double ratio : {0.01, 0.1, 0.25, 0.5}) {
      const double h = ratio * process.p.tau;
      const PredictionSetup setup{h, 10, 1};
      const double L = BoxDeadTime(process.p.tau, setup);
      EXPECT_NEAR(ModelDeadTime(L, setup), process.p.tau, 1e-12);
      for (const RuleProposal& r : ClassicRules(process.p.km, L, process.p.T1).rules) {
        const Row row{r.name,
                      PredictResponse(process.p.km, L, process.p.T1, r.K, r.Ti, r.Td, setup),
                      LoopResponse(process.p, r.K, r.Ti, r.Td, setup, PredictionSpan(L, process.p.T1)),
                      {}};
        SCOPED_TRACE(testing::Message() << process.name << ", h = " << h << ", " << row.rule);
        Show(std::string(process.name) + " h=" + std::to_string(h), row);
        ExpectWithinGoals(row);
        EXPECT_NEAR(row.predicted.robustness.Ms, row.run.robustness.Ms, 1e-9);
      }
    }
  }
}

// The step-test table as the box's record gives it, recorded and analysed by
// the engine: the box's two-level L misses up to 1.3 samples of dead time on
// a coarse record, the prediction model fitted to the same record does not,
// so every row meets the goals at h from 0.01 to 0.5 of the dead time, with
// and without noise, and a second-order process is predicted as one.
TEST(PredictionAgainstLoop, StepTestTableMatchesTheLoopOnTheTrueProcess) {
  std::vector<Process> processes(std::begin(kProcesses), std::end(kProcesses));
  processes.push_back({"two lags with dead time", {1.5, 3, 0.5, 0.2}});
  for (const Process& process : processes) {
    for (const auto& [ratio, sigma] :
         {std::pair{0.01, 0.0}, {0.05, 0.0}, {0.1, 0.0}, {0.25, 0.0}, {0.5, 0.0}, {0.1, 0.05}, {0.5, 0.05}}) {
      const double h = ratio * process.p.tau;
      for (const Row& row : Check(process.p, h, sigma)) {
        SCOPED_TRACE(testing::Message()
                     << process.name << ", h = " << h << ", sigma = " << sigma << ", " << row.rule);
        Show(std::string(process.name) + " step test h=" + std::to_string(h) +
                 " sigma=" + std::to_string(sigma),
             row);
        ExpectWithinGoals(row);
      }
    }
  }
}

}  // namespace

namespace {

// h = 1 s on a lag of 0.5 s and a dead time of 0.3 s: the record holds the
// response in a sample or two, the box's L is under 2 h and its dead time
// clips to 0. A row that is fragile or unstable on the model is shown as
// uncertain, with the reason in a warning; a robust row keeps its figures,
// and no row the table shows stable is unstable on the process.
TEST(PredictionAgainstLoop, ACoarseRecordLeavesFragileVerdictsUncertain) {
  const LoopProcess process{1, 0.5, 0, 0.3};
  std::vector<std::string> warnings;
  const std::vector<Row> rows = Check(process, 1, 0, &warnings);
  std::string uncertain;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.rule);
    Show("coarse h=1", row);
    if (row.predicted.uncertain) {
      uncertain += row.rule + ";";
      EXPECT_EQ(row.text, "uncertain");
      continue;
    }
    EXPECT_FALSE(row.run.unstable) << "shown " << row.text;
    EXPECT_LE(row.predicted.robustness.Ms, kFragileMs);
  }
  EXPECT_NE(uncertain.find("Cohen-Coon;"), std::string::npos) << uncertain;
  ASSERT_FALSE(warnings.empty());
  EXPECT_NE(warnings.back().find("stability uncertain"), std::string::npos);
  EXPECT_NE(warnings.back().find("Cohen-Coon"), std::string::npos);
}

// The records that can and cannot settle a verdict, by the box's L and T.
TEST(PredictionAgainstLoop, VerdictInDoubtWhereTheRecordCannotResolveTheProcess) {
  struct Case {
    double L, T, h, c_h;
    bool in_doubt;
  } const cases[] = {
      {0.7, 5, 0.1, 1, false},  // fine record
      {2.3, 0.5, 1, 1, true},   // h = 2 T
      {2.3, 0.6, 1, 1, false},  // h just under 2 T, L above 2 h
      {0.19, 5, 0.1, 1, true},  // L under the tick and c_h h: the dead time clips
      {0.35, 5, 0.1, 3, true},  // under (c_h + 1) h with a larger c_h
      {0.15, 5, 0.1, 0, true},  // under 2 h even with c_h = 0
      {0.2, 5, 0.1, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "L " << c.L << " T " << c.T << " h " << c.h << " c_h " << c.c_h);
    const PredictionSetup setup{c.h, 10, c.c_h};
    EXPECT_EQ(VerdictInDoubt(c.L, c.T, setup), c.in_doubt);
    EXPECT_EQ(BoxPredictionModel(1, c.L, c.T, setup).in_doubt, c.in_doubt);
  }
}

// A record too short for a fit (10 samples needed) leaves the box's model,
// with the process dead time L - (c_h + 1) h, and says so.
TEST(PredictionAgainstLoop, TheBoxModelStandsInWhereTheRecordGivesNoFit) {
  std::vector<StepTestSample> record = {{0, 0, 0}, {0, 0, 1}};
  for (int i = 1; i < 8; ++i) record.push_back({0.5 * i, 2 * (1 - std::exp(-0.5 * (i - 1) / 1.5)), 1});
  const PredictionSetup setup{0.5, 10, 1};
  const PredictionModel m = StepTestPredictionModel(record, 2, 1.6, 1.5, setup);
  EXPECT_EQ(m.source, PredictionSource::Box);
  EXPECT_EQ(m.process.km, 2);
  EXPECT_EQ(m.process.T1, 1.5);
  EXPECT_NEAR(m.process.tau, 0.6, 1e-12);
  EXPECT_EQ(PredictionModelText(m, setup, ','),
            "the model k0, T with the process dead time L - (c_h + 1) h = L - 1 s = 0,6 s, not below 0 (the "
            "loop's tick adds its own delay)");
  EXPECT_EQ(PredictionAssumptions(m, setup, ','), PredictionAssumptions(setup, ','));
}

}  // namespace
