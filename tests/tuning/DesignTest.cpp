// Pole placement, the tuning rule and the second-order approximation.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <string>

#include "tuning/PolePlacement.h"
#include "tuning/TuningRule.h"

namespace pidlab {
namespace {

// A refusal must say why in the box's own form and carry no number text that
// a failed computation would produce.
void ExpectRefusal(const PidProposal& p, const std::string& first_line) {
  EXPECT_FALSE(p.ok);
  EXPECT_EQ(p.box.lines[0], first_line);
  EXPECT_EQ(p.box.paint, BoxPaint::Set);
  for (const std::string& line : p.box.lines) {
    EXPECT_FALSE(line.empty());
    EXPECT_LE(line.size(), 10u) << line;
    for (const char* bad : {"nan", "NAN", "inf", "INF"}) EXPECT_EQ(line.find(bad), std::string::npos) << line;
  }
}

TEST(PolePlacement, DesignsForTheDefaultProcessAndTheApproximation) {
  ControllerState s;  // km 1, T1 1, T2 2
  struct Case {
    const char* what;
    PidProposal p;
    double K, Ti, Td;
  } const cases[] = {
      {"simulated process", DesignForSimulatedProcess(s, 1, 1, 1), 5, 2.5, 0.6},
      {"Approx2 b_l 1", DesignForApproximation(Approximate2(1, 1, 1, '.'), 1, 1, 1, 1), 3.5, 7.0 / 3,
       5.0 / 7},
      {"Approx2 b_l 2", DesignForApproximation(Approximate2(1, 1, 1, '.'), 1, 1, 1, 2), 3.5, 14.0 / 3,
       10.0 / 7},
      // A slow design asks for less than the process's own gain: K < 0, shown as computed.
      {"slow", DesignForSimulatedProcess(s, 0.3, 1, 1), (3 * 2 * 0.09 - 1) / 1.0, -0.46 / (2 * 0.027),
       (3 * 2 * 0.3 - 3) / -0.46},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(c.p.ok) << c.what;
    EXPECT_NEAR(c.p.K, c.K, 1e-12) << c.what;
    EXPECT_NEAR(c.p.Ti, c.Ti, 1e-12) << c.what;
    EXPECT_NEAR(c.p.Td, c.Td, 1e-12) << c.what;
  }
}

TEST(PolePlacement, ClosedLoopHasTheRequestedPoles) {
  // PID with g / (1 + a1 s + a2 s^2): Ti s (1 + a1 s + a2 s^2) + gK (1 + Ti s + Ti Td s^2) = 0,
  // divided by a2 Ti, must equal (s + alfa wn)(s^2 + 2 zeta wn s + wn^2).
  const double g = 2, a1 = 3, a2 = 1.5, wn = 1.3, zeta = 0.7, alfa = 2;
  const PidProposal p = PolePlacement(g, a1, a2, wn, zeta, alfa, 1);
  ASSERT_TRUE(p.ok);
  const double gK = g * p.K;
  EXPECT_NEAR((a1 + gK * p.Td) / a2, (2 * zeta + alfa) * wn, 1e-12);
  EXPECT_NEAR((1 + gK) / a2, (1 + 2 * zeta * alfa) * wn * wn, 1e-12);
  EXPECT_NEAR(gK / (a2 * p.Ti), alfa * wn * wn * wn, 1e-12);
}

// The factor scales the finished Ti and Td: the design with factor f is
// exactly f times the design with factor 1, to the last digit.
TEST(PolePlacement, TheFactorScalesTheFinishedDesign) {
  std::mt19937 rng(5);
  std::uniform_real_distribution<double> value(0.1, 10);
  for (int i = 0; i < 2000; ++i) {
    const double g = value(rng), a1 = value(rng), a2 = value(rng), wn = value(rng), zeta = value(rng) / 5,
                 alfa = value(rng), f = value(rng);
    const PidProposal one = PolePlacement(g, a1, a2, wn, zeta, alfa, 1);
    const PidProposal scaled = PolePlacement(g, a1, a2, wn, zeta, alfa, f);
    ASSERT_EQ(one.ok, scaled.ok);
    if (!one.ok) continue;
    EXPECT_EQ(scaled.K, one.K);
    EXPECT_EQ(scaled.Ti, f * one.Ti) << i;
    EXPECT_EQ(scaled.Td, f * one.Td) << i;
  }
}

TEST(PolePlacement, ZeroDivisorsAreRefused) {
  constexpr double kHuge = 1e300;
  struct Case {
    double g, a1, a2, wn, zeta, alfa;
    const char* first_line;
  } const cases[] = {
      {0, 3, 2, 1, 1, 1, "Gain is 0:"},        {1, 3, 0, 1, 1, 1, "a2 is 0:"},
      {1, 3, 2, 0, 1, 1, "wn is 0:"},          {1, 3, 2, 1, 1, 0, "alfa is 0:"},
      {1, 3, 0.25, 1, 1.5, 1, "K is 0:"},  // (2*1.5*1 + 1) * 0.25 * 1 - 1 = 0
      {1, 3, kHuge, kHuge, 1, 1, "No finite"},
  };
  for (const Case& c : cases)
    ExpectRefusal(PolePlacement(c.g, c.a1, c.a2, c.wn, c.zeta, c.alfa, 1), c.first_line);
}

TEST(TuningRule, ReproducesTheRuleForTheThreeApproximations) {
  struct Case {
    double k0, L, T;
    int32_t mode;
    double sig, a_load, a_d;
    double K, Ti, Td;
  } const cases[] = {
      {1, 1, 1, 0, 0.5, 0, 0.3, 0.745, 1.197, 0.181},
      {1, 1, 1, 1, 0.5, 0, 0.3, 0.923, 1.297, 0.196},
      {1, 1, 1, 2, 0.5, 0, 0.3, 0.901, 1.286, 0.194},
      {1, 1, 1, 0, 0.5, 1.0 / 11, 0.3, 0.745, 1.173, 0.177},
      {1, 0.2, 1, 0, 0.5, 0, 0.3, 3.167, 1.036, 0.041},
      {2, 0.2, 1, 0, 0.5, 0, 0.3, 3.167 / 2, 1.036, 0.041},  // K scales with 1/k0 only
      {1, 1, 1, 1, 0, 0.3, 0.3, 0.923, 2, 0.302},            // sig 0: Ti = L + T
      {1, 1, 1, 2, 0.5, 0, 0, 0.901, 1.286, 0},              // a_d 0: no derivative
  };
  for (const Case& c : cases) {
    const PidProposal p = TuningRule(c.k0, c.L, c.T, c.mode, 0.4, c.sig, c.a_load, c.a_d, 0.7);
    ASSERT_TRUE(p.ok);
    EXPECT_NEAR(p.K, c.K, 5e-4) << c.mode << " L=" << c.L;
    EXPECT_NEAR(p.Ti, c.Ti, 5e-4) << c.mode << " L=" << c.L;
    EXPECT_NEAR(p.Td, c.Td, 5e-4) << c.mode << " L=" << c.L;
  }
}

// Each approximation at a short, a balanced and a long dead time, with every
// factor in play, to nine digits: any coefficient of the rule moved by 1 %
// shifts K, Ti or Td by 4e-4 of its value or more at one of these points.
TEST(TuningRule, PinnedAcrossTheRatioOfDeadTimeToLag) {
  struct Case {
    double L;
    int32_t mode;
    double K, Ti, Td;
  } const cases[] = {
      {0.1, 0, 6.286367600161, 1.258686922282, 0.01298760382618},
      {0.1, 1, 6.474632805039, 1.245495820940, 0.01285149309426},
      {0.1, 2, 6.426455528134, 1.248849834719, 0.01288610106659},
      {2, 0, 0.3724191778237, 2.341195936358, 0.3535777323199},
      {2, 1, 0.4617028658994, 2.519456383544, 0.3804994109798},
      {2, 2, 0.4505799465771, 2.500158622040, 0.3775849779563},
      {6, 0, 0.2257570089993, 3.755937260097, 0.9887995795449},
      {6, 1, 0.2576920194109, 4.008177602219, 1.055205146774},
      {6, 2, 0.2577731266147, 4.008774409278, 1.055362264034},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "mode " << c.mode << " L/T=" << c.L / 2);
    // k0 2, T 2, c_K 0.4, sig 0.5, a_load 0.1, a_d 0.3, e_d 0.7.
    const PidProposal p = TuningRule(2, c.L, 2, c.mode, 0.4, 0.5, 0.1, 0.3, 0.7);
    ASSERT_TRUE(p.ok);
    EXPECT_NEAR(p.K, c.K, 1e-9 * c.K);
    EXPECT_NEAR(p.Ti, c.Ti, 1e-9 * c.Ti);
    EXPECT_NEAR(p.Td, c.Td, 1e-9 * c.Td);
  }
}

TEST(TuningRule, ModelsWithoutATuningAreRefused) {
  struct Case {
    double k0, L, T;
    int32_t mode;
    double c_K;
    const char* first_line;
  } const cases[] = {
      {0, 0, 0, 0, 0.4, "No model"},   {0, 1, 1, 0, 0.4, "k0 is 0:"},
      {1, 0, 1, 0, 0.4, "L is 0:"},    {1, 1, 0, 0, 0.4, "T is 0:"},
      {1, 1, 1, 0, 0, "Loop gain"},    {1, 1e-310, 1, 0, 0.4, "No finite"},  // T/L overflows
      {1, -2, 1, 1, 0.4, "No finite"},  // a root of a negative number in mode 1
  };
  for (const Case& c : cases)
    ExpectRefusal(TuningRule(c.k0, c.L, c.T, c.mode, c.c_K, 0.5, 0, 0.3, 0.7), c.first_line);
}

TEST(ProposeTuning, UsesTheStoredModelAndFactors) {
  ControllerState s;
  s.k0 = 1, s.L = 1, s.T = 1;
  s.Kc_appr_mode = 1;
  TuningResult r = ProposeTuning(s, {0.4, 0.5, 0, false});
  ASSERT_TRUE(r.pid.ok);
  EXPECT_NEAR(r.pid.K, 0.923, 5e-4);
  EXPECT_FALSE(r.a_load_shown);

  // "auto": a_load from f_aggr, shown in its field; L = T gives f_aggr / (1 + f_aggr).
  s.Kc_appr_mode = 0;
  r = ProposeTuning(s, {0.4, 0.5, 123, true});
  ASSERT_TRUE(r.a_load_shown);
  EXPECT_DOUBLE_EQ(*r.a_load_shown, 0.1 / 1.1);
  EXPECT_NEAR(r.pid.Ti, 1.173, 5e-4);
  EXPECT_NEAR(r.pid.Td, 0.177, 5e-4);

  // a_d and e_d come from the state, as the "aed" button left them.
  s.a_d = 0.6;
  EXPECT_NEAR(ProposeTuning(s, {0.4, 0.5, 0, true}).pid.Td, 2 * 0.177, 1e-3);

  // c_K is stored even when the rule then refuses; the model stays.
  s.T = 0;
  r = ProposeTuning(s, {0.7, 0.5, 0, true});
  EXPECT_FALSE(r.pid.ok);
  EXPECT_EQ(r.pid.box.lines[0], "T is 0:");
  EXPECT_FALSE(r.a_load_shown);
  EXPECT_EQ(s.c_K, 0.7);
  EXPECT_EQ(s.k0, 1);
  EXPECT_EQ(s.L, 1);

  // f_aggr = -L/T makes the automatic a_load divide by zero.
  s.T = 1;
  s.f_aggr = -1;
  r = ProposeTuning(s, {0.4, 0.5, 0, true});
  EXPECT_FALSE(r.pid.ok);
  EXPECT_EQ(r.pid.box.lines[0], "auto a_l");
}

TEST(ProposeTuning, ApprButtonCyclesAndRecalculateNeedsAFinishedTest) {
  ControllerState s;
  std::string modes;
  for (int i = 0; i < 4; ++i) {
    NextKcApprMode(s);
    modes += std::to_string(s.Kc_appr_mode);
  }
  EXPECT_EQ(modes, "1201");

  EXPECT_FALSE(StepTestFinished(s));
  s.st_n = 5;
  EXPECT_TRUE(StepTestFinished(s));
  s.st_running = true;
  EXPECT_FALSE(StepTestFinished(s));
  EXPECT_EQ(FinishFirstBox().lines[0], "Finish");
}

TEST(Approximate2, BoxLinesAndRefusals) {
  const SecondOrderModel m = Approximate2(1, 1, 1, '.');
  ASSERT_TRUE(m.ok);
  EXPECT_EQ(m.box.lines, (std::array<std::string, 4>{"k0=1", "Tp=2", "a2=1.5", "    "}));
  EXPECT_EQ(m.box.paint, BoxPaint::Keep);
  EXPECT_EQ(Approximate2(2.5, 0.25, 1, ',').box.lines,
            (std::array<std::string, 4>{"k0=2,5", "Tp=1,25", "a2=0,2813", "    "}));

  const SecondOrderModel none = Approximate2(0, 0, 0, '.');
  EXPECT_FALSE(none.ok);
  ExpectRefusal(DesignForApproximation(none, 1, 1, 1, 1), "No model");
  // No dead time: the approximation has no second-order term to place poles with.
  ExpectRefusal(DesignForApproximation(Approximate2(1, 0, 1, '.'), 1, 1, 1, 1), "a2 is 0:");
  // No time constant: a pure dead time still has an approximation and a design.
  EXPECT_TRUE(DesignForApproximation(Approximate2(1, 1, 0, '.'), 1, 1, 1, 1).ok);
  ExpectRefusal(DesignForApproximation(Approximate2(0, 1, 1, '.'), 1, 1, 1, 1), "Gain is 0:");
  EXPECT_FALSE(Approximate2(1, 1e200, 1e200, '.').ok);
}

}  // namespace
}  // namespace pidlab
