// Ms and the margins of a proposal's loop: the loop model in z against the
// engine's own loop, against the textbook margins of an integrator with dead
// time, and refusals.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <memory>
#include <numbers>
#include <vector>

#include "engine/Board.h"
#include "engine/SampleTick.h"
#include "tuning/ModelLoop.h"
#include "tuning/Robustness.h"
#include "tuning/RuleTable.h"

using namespace pidlab;

namespace {

struct LoopCase {
  const char* what;
  double k0, L, T, K, Ti, Td;
  PredictionSetup setup;
};

// The engine's loop at rest with u = 2.5 V, a load step of `load` at tick 0,
// then `ticks` ticks: the deviations of u per unit load.
std::vector<double> EngineLoadResponse(const LoopCase& c, double K, double load, int ticks) {
  auto s = std::make_unique<ControllerState>();
  EXPECT_EQ(SetUpModelLoop(*s, c.k0, c.L, c.T, K, c.Ti, c.Td, c.setup), "");
  RestModelLoop(*s, 2.5);
  NoBoard board;
  s->load = load;
  std::vector<double> du;
  for (int k = 0; k < ticks; ++k) {
    SampleTick(*s, board);
    du.push_back((s->u - 2.5) / load);
  }
  return du;
}

// The response of u to a load step w is S w, S = 1/(1 + L): its transform at
// z = e^(j theta) is S/(1 - z^-1). The engine's decayed response, summed,
// must give the same at every frequency, which pins every coefficient and
// every delay of the loop model.
TEST(Robustness, TheLoopModelIsTheEnginesLoop) {
  const LoopCase cases[] = {
      {"PID, fractional dead time", 1, 0.35, 1, 1.2, 1.1, 0.3, {.h = 0.1, .N = 10}},
      {"PI, slow lag, small h", 2, 1.23, 4, 0.8, 3.5, 0, {.h = 0.05, .N = 10}},
      {"PID, dead time below h, N 3", 0.5, 0.02, 2, 6, 1.5, 0.4, {.h = 0.1, .N = 3}},
  };
  for (const LoopCase& c : cases) {
    SCOPED_TRACE(c.what);
    auto s = std::make_unique<ControllerState>();
    ASSERT_EQ(SetUpModelLoop(*s, c.k0, c.L, c.T, c.K, c.Ti, c.Td, c.setup), "");
    const DiscreteLoop loop = DiscreteLoopOf(*s);
    const std::vector<double> du = EngineLoadResponse(c, c.K, 0.01, 6000);
    ASSERT_LT(std::abs(du.back()), 1e-11) << "the response must have decayed";
    for (double theta : {0.003, 0.05, 0.4, 1.3, 2.9, std::numbers::pi}) {
      SCOPED_TRACE(theta);
      std::complex<double> sum = 0;
      for (size_t k = 0; k < du.size(); ++k) sum += du[k] * std::polar(1.0, -theta * static_cast<double>(k));
      const std::complex<double> expected =
          1.0 / (1.0 + LoopGain(loop, theta)) / (1.0 - std::polar(1.0, -theta));
      EXPECT_LT(std::abs(sum - expected), 1e-8 * std::max(1.0, std::abs(expected))) << sum << " " << expected;
    }
  }
}

// PI with Ti = T on k0 e^(-L s)/(1 + T s) cancels the lag and leaves the
// loop k e^(-L s)/s, k = K k0/T, with the textbook figures: |L| = 1 at w = k,
// PM = 90 deg - k L, GM = pi/(2 k L); Ms by a dense scan of
// 1/|1 + k e^(-j w L)/(j w)|. At h = 1 ms the discrete loop is within a few
// tenths of a percent.
TEST(Robustness, IntegratorWithDeadTimeHasTheTextbookFigures) {
  struct Case {
    double k, Ms, w_ms;
  } const cases[] = {{0.3, 1.30731, 0.99898}, {0.5, 1.59049, 1.14424}, {0.8, 2.27755, 1.29976}};
  const double k0 = 1.5, L = 1, T = 2;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.k);
    const Robustness r = LoopRobustness(k0, L, T, c.k * T / k0, T, 0, {.h = 0.001, .N = 10});
    ASSERT_EQ(r.refusal, "");
    ASSERT_TRUE(r.gain_margin);
    ASSERT_TRUE(r.phase_margin_deg);
    EXPECT_NEAR(*r.gain_margin, std::numbers::pi / (2 * c.k * L), 0.005 * *r.gain_margin);
    EXPECT_NEAR(*r.phase_margin_deg, 90 - c.k * L * 180 / std::numbers::pi, 0.3);
    EXPECT_NEAR(r.Ms, c.Ms, 0.005 * c.Ms);
    EXPECT_NEAR(r.w_ms, c.w_ms, 0.01 * c.w_ms);
  }
}

// The gain margin is the factor at which the engine's loop turns unstable:
// 3 % below it a load step dies away, 3 % above it grows. Ziegler-Nichols'
// PID has its margin at high frequency, where the derivative filter holds
// |L| near 0.73 while the dead time turns the phase; the PI's is where the
// dead time and the lag have turned it by 180 deg.
TEST(Robustness, TheGainMarginIsWhereTheEnginesLoopTurnsUnstable) {
  const RuleSet rules = ClassicRules(1, 1, 1);
  for (const RuleProposal& rule : {rules.rules[0], rules.rules[5]}) {
    SCOPED_TRACE(rule.name);
    const LoopCase c{"", 1, 1, 1, rule.K, rule.Ti, rule.Td, {.h = 0.1, .N = 10}};
    const Robustness r = LoopRobustness(c.k0, c.L, c.T, c.K, c.Ti, c.Td, c.setup);
    ASSERT_EQ(r.refusal, "");
    ASSERT_TRUE(r.gain_margin);
    EXPECT_GT(*r.gain_margin, 1);
    EXPECT_GT(r.Ms, 1);

    auto late_over_early = [&](double factor) {
      const std::vector<double> du = EngineLoadResponse(c, c.K * factor, 1e-6, 8000);
      double early = 0, late = 0;
      for (size_t k = 500; k < 1500; ++k) early = std::max(early, std::abs(du[k]));
      for (size_t k = 7000; k < 8000; ++k) late = std::max(late, std::abs(du[k]));
      return late / early;
    };
    EXPECT_LT(late_over_early(0.97 * *r.gain_margin), 0.1);
    EXPECT_GT(late_over_early(1.03 * *r.gain_margin), 10);
    EXPECT_EQ(LoopRobustness(c.k0, c.L, c.T, c.K * 0.97 * *r.gain_margin, c.Ti, c.Td, c.setup).refusal, "");
    EXPECT_EQ(LoopRobustness(c.k0, c.L, c.T, c.K * 1.03 * *r.gain_margin, c.Ti, c.Td, c.setup).refusal,
              kUnstableLoop);
  }
}

TEST(Robustness, LoopsWithoutFiguresAreRefused) {
  const LoopCase cases[] = {
      {"ten times the gain", 1, 1, 1, 10, 1, 0, {}},
      {"negative gain", 1, 1, 1, -0.5, 1, 0, {}},
      {"huge gain", 1, 1, 1, 1e300, 1, 0, {}},
      {"K 0", 1, 1, 1, 0, 1, 0, {}},
      {"dead time past the line", 1, 2000, 1, 0.5, 1, 0, {.h = 0.01, .N = 10}},
      // A loop gain of order one but a derivative part past any double: the
      // characteristic overflows, and no margin may be read from it.
      {"derivative past range", 1e-300, 1, 1, 1e300, 1, 1e300, {}},
  };
  const char* why[] = {
      kUnstableLoop,         kUnstableLoop, kUnstableLoop, "K is 0", "dead time too long for h",
      "figures out of range"};
  for (size_t i = 0; i < std::size(cases); ++i) {
    const LoopCase& c = cases[i];
    SCOPED_TRACE(c.what);
    const Robustness r = LoopRobustness(c.k0, c.L, c.T, c.K, c.Ti, c.Td, c.setup);
    EXPECT_EQ(r.refusal, why[i]);
    EXPECT_EQ(r.Ms, 0);
    EXPECT_EQ(r.w_ms, 0);
    EXPECT_FALSE(r.gain_margin);
    EXPECT_FALSE(r.phase_margin_deg);
  }
}

}  // namespace
