// Each warning of the rule table fires on a record made to trigger it and
// stays quiet on a clean one.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <random>
#include <vector>

#include "engine/ProcessModel.h"
#include "engine/SettingRules.h"
#include "tuning/TableWarnings.h"

using namespace pidlab;

namespace {

// A first-order step response from u = 1 to 2 V: entry 0 before the step,
// `ticks` entries after it, noise of standard deviation `noise`.
std::vector<StepTestSample> Record(double T, double tau, double h, int ticks, double noise) {
  std::mt19937 gen(5);
  std::normal_distribution<double> n(0, noise > 0 ? noise : 1);
  std::vector<StepTestSample> r{{0, 1, 1}};
  for (int k = 1; k <= ticks; ++k) {
    const double t = k * h;
    const double y = 1 + (t > tau ? 1 - std::exp(-(t - tau) / T) : 0);
    r.push_back({t, y + (noise > 0 ? n(gen) : 0), 2});
  }
  return r;
}

// The step from u = 1 to 2 V through the simulator's own inverse-response
// process (km 1, T1 2 s, T2 1 s), zero Tz; entry 0 before the step.
std::vector<StepTestSample> InverseRecord(double Tz, int ticks) {
  auto s = std::make_unique<ControllerState>();
  SetH(*s, 0.1);
  ApplyKindSettings(*s, {ProcessKind::InverseResponse, 0.1, 2.5, Tz, ValveKind::Linear, 50});
  for (int k = 0; k < 2000; ++k) SimulateStep(*s, 1);
  std::vector<StepTestSample> r{{0, s->sim_y, 1}};
  for (int k = 1; k <= ticks; ++k) r.push_back({k * 0.1, SimulateStep(*s, 2), 2});
  return r;
}

TEST(TableWarnings, RecordWarningsFireOnlyOnTheirOwnFault) {
  struct Case {
    const char* what;
    std::vector<StepTestSample> record;
    const char* expected;  // a word of the one warning, or nullptr for none
  } cases[] = {
      {"clean, settled", Record(2, 0.5, 0.1, 200, 0), nullptr},
      {"clean with a little noise", Record(2, 0.5, 0.1, 200, 0.005), nullptr},
      {"ends at two time constants", Record(2, 0.5, 0.1, 45, 0), "settles"},
      {"noise 5 % of the step", Record(2, 0.5, 0.1, 200, 0.05), "noise"},
      {"inverse response", InverseRecord(1.5, 300), "against its change"},
      {"a zero too fast to show", InverseRecord(0.001, 300), nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::vector<std::string> w = StepRecordWarnings(c.record, '.');
    if (!c.expected) {
      EXPECT_TRUE(w.empty()) << w.front();
    } else {
      ASSERT_EQ(w.size(), 1u);
      EXPECT_NE(w[0].find(c.expected), std::string::npos) << w[0];
    }
  }
}

TEST(TableWarnings, AnIntegratingModelKeepsOnlyTheRulesThatReadItsSlope) {
  RuleSet set = ClassicRules(2, 1, 20);  // k0 = k T for an integrator of gain 0.1, T = 20 L
  ASSERT_TRUE(set.ok);
  std::vector<RuleProposal> rules = set.rules;
  const std::string w = LeaveOutSelfRegulatingRules(rules);
  std::vector<std::string> kept;
  for (const RuleProposal& r : rules) kept.push_back(r.name);
  EXPECT_EQ(kept, (std::vector<std::string>{"Ziegler-Nichols", "CHR load", "SIMC PI"}));
  EXPECT_EQ(w,
            "the model is integrating: CHR set-point, Cohen-Coon, AMIGO, lambda PI assume a self-regulating "
            "process (their settings rest on its lag T) and are not proposed");
  // SIMC PI is then the integrating process's own rule: K = 1/(2 k L), Ti = 8 L.
  EXPECT_DOUBLE_EQ(rules[2].K, 1 / (2 * 0.1 * 1));
  EXPECT_DOUBLE_EQ(rules[2].Ti, 8);
  EXPECT_EQ(LeaveOutSelfRegulatingRules(rules), "");
}

TEST(TableWarnings, SamplingAgainstTheProcessDeadTimeAndTheLag) {
  // L = tau + 2 h as the box sees it.
  EXPECT_TRUE(SamplingWarnings({0.1, 10, 1}, 1.2, 5, '.').empty());
  // The coarse case: h = 1 s, T = 0.5 s, tau = 0.3 s.
  const std::vector<std::string> w = SamplingWarnings({1, 10, 1}, 2.3, 0.5, ',');
  ASSERT_EQ(w.size(), 1u);
  EXPECT_NE(w[0].find("h = 1 s"), std::string::npos) << w[0];
  EXPECT_NE(w[0].find("0,3 s"), std::string::npos) << w[0];
  // Fine against T but not against the dead time.
  EXPECT_EQ(SamplingWarnings({0.5, 10, 1}, 1.5, 10, '.').size(), 1u);
}

TEST(TableWarnings, RowsAboveMsTwoAreNamed) {
  std::vector<RuleRow> rows(3);
  rows[0].rule.name = "calm";
  rows[0].prediction.robustness.Ms = 1.6;
  rows[1].rule.name = "sharp";
  rows[1].prediction.robustness.Ms = 3.1;
  rows[2].rule.name = "gone";
  rows[2].prediction.unstable = true;
  const std::vector<std::string> w = FragileRowWarnings(rows, '.');
  ASSERT_EQ(w.size(), 1u);
  EXPECT_NE(w[0].find(": sharp"), std::string::npos) << w[0];
  EXPECT_EQ(w[0].find("calm"), std::string::npos);
  rows.resize(1);
  EXPECT_TRUE(FragileRowWarnings(rows, '.').empty());
}

TEST(TableWarnings, ARecordSpacedOtherThanHIsNamedWithTheTable) {
  // A clean record taken at h = 0.1 s, analysed while h = 0.02 s is in force:
  // the model's L counts c_h periods of the wrong h.
  auto s = std::make_unique<ControllerState>();
  const std::vector<StepTestSample> r = Record(2, 0.5, 0.1, 200, 0);
  std::copy(r.begin(), r.end(), s->st_data.begin());
  s->st_n = static_cast<int32_t>(r.size());
  s->k0 = 1;
  s->L = 0.7;
  s->T = 2;
  s->h = 0.02;
  std::vector<std::string> w = StepModelWarnings(*s, {}, '.');
  ASSERT_EQ(w.size(), 1u);
  EXPECT_NE(w[0].find("spacing, 0.1 s, is not the h in force, 0.02 s"), std::string::npos) << w[0];
  s->h = 0.1;
  w = StepModelWarnings(*s, {}, '.');
  EXPECT_TRUE(w.empty()) << w.front();
}

}  // namespace
