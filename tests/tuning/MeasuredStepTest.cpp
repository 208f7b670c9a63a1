// The live loop's response to a reference step, recorded for comparison with
// a rule's prediction: which rule is in force, when a record starts and
// ends, and its scaling per unit step.
#include <gtest/gtest.h>

#include <cmath>

#include "tuning/MeasuredStep.h"

using namespace pidlab;

namespace {

TEST(MeasuredStep, RuleInForceWithinTheFieldsRounding) {
  const std::vector<RuleProposal> rules = {{"A", 1.2, 2, 0.5}, {"B", 0.6, 1, 0}, {"C", 0.6, 1.0004, 0}};
  struct Case {
    double K, Ti, Td;
    std::optional<size_t> row;
  };
  const Case cases[] = {
      {1.2, 2, 0.5, 0},     // exactly
      {1.2004, 2, 0.5, 0},  // a 4-digit field's rounding
      {1.2, 2, 0, {}},      // Td dropped: another controller
      {1.3, 2, 0.5, {}},    // K changed by hand
      {0.6, 1.0003, 0, 2},  // the nearer of two close rows
      {0.6, 0.9999, 0, 1},
      {0, 0, 0, {}},
      // either side of the tolerance of 1e-3 (relative)
      {1.2011, 2, 0.5, 0},    // 9.2e-4 apart
      {1.20121, 2, 0.5, {}},  // 1.007e-3 apart
  };
  for (const Case& c : cases) {
    EXPECT_EQ(RuleInForce(rules, c.K, c.Ti, c.Td), c.row) << c.K << " " << c.Ti << " " << c.Td;
  }
  EXPECT_EQ(RuleInForce({}, 1, 1, 0), std::nullopt);
}

// A first-order loop's response to a reference step from `from` to `to` at
// t = 1 s, sampled every 0.1 s; y approaches the reference with a time
// constant of 1 s, u jumps and decays.
std::vector<TickSample> Ticks(double from, double to, double until, double t0 = 0) {
  std::vector<TickSample> out;
  for (double t = t0; t <= until + 1e-9; t += 0.1) {
    const double ref = t < 1 - 1e-9 ? from : to;
    const double y = t < 1 - 1e-9 ? from : to - (to - from) * std::exp(-(t - 1 + 0.1));
    out.push_back({t, ref, y, 2 + (ref - y)});
  }
  return out;
}

TEST(MeasuredStep, AStepUnderTheRuleIsRecordedPerUnitUntilThePhaseEnds) {
  MeasuredStep m;
  m.SetRule("SIMC PI", 5);
  for (const TickSample& s : Ticks(2, 3, 3)) m.Add(s);
  std::optional<MeasuredComparison> c = m.Comparison();
  ASSERT_TRUE(c);
  EXPECT_EQ(c->rule, "SIMC PI");
  EXPECT_NEAR(c->t_step, 1, 1e-9);
  EXPECT_EQ(c->ref_before, 2);
  EXPECT_EQ(c->ref_after, 3);
  EXPECT_FALSE(c->complete);
  // The sample before the step at t = -h, then from the step on, per unit.
  EXPECT_NEAR(c->t.front(), -0.1, 1e-9);
  EXPECT_EQ(c->y.front(), 0);
  EXPECT_EQ(c->u.front(), 0);
  EXPECT_NEAR(c->y[1], 1 - std::exp(-0.1), 1e-12);
  EXPECT_NEAR(c->u[1], std::exp(-0.1), 1e-12);

  for (const TickSample& s : Ticks(2, 3, 9, 3.1)) m.Add(s);
  c = m.Comparison();
  EXPECT_TRUE(c->complete);
  EXPECT_NEAR(c->t.back(), 5, 1e-9);  // held at the phase's length
  EXPECT_TRUE(c->metrics.refusal.empty());
  EXPECT_EQ(c->metrics.overshoot, 0);
  // IAE of e^-(t+0.1) from the step, trapezoids of 0.1 s, per unit step.
  EXPECT_NEAR(c->iae_per_unit, std::exp(-0.1), 0.01);

  // The same response to a step twice as large and downward gives the same per-unit curve.
  MeasuredStep down;
  down.SetRule("SIMC PI", 5);
  for (const TickSample& s : Ticks(3, 1, 9)) down.Add(s);
  const std::optional<MeasuredComparison> d = down.Comparison();
  ASSERT_TRUE(d);
  ASSERT_EQ(d->y.size(), c->y.size());
  for (size_t i = 0; i < d->y.size(); ++i) EXPECT_NEAR(d->y[i], c->y[i], 1e-12);
  EXPECT_NEAR(d->iae_per_unit, c->iae_per_unit, 1e-12);
}

// A record is complete once its last sample reaches the end of the phase,
// counted from the step; times summed tick by tick may fall short of it by
// rounding, so a shortfall of 1e-9 of the phase still counts as reaching it.
TEST(MeasuredStep, CompleteExactlyWhenTheLastSampleReachesThePhasesEnd) {
  struct Case {
    double phase, t_last;
    bool complete;
  } const cases[] = {
      {4, 4, true},
      {4, 4 + 0.25, true},
      {4, 4 - 4e-9, true},   // the allowance for rounding, exactly
      {4, 4 - 8e-9, false},  // short by more than rounding
      {4, 3.75, false},
      {0.5, 0.5 - 1e-9, true},  // below 1 s the allowance is 1e-9 s
      {0.5, 0.5 - 2e-9, false},
  };
  for (const Case& c : cases) {
    MeasuredStep m;
    m.SetRule("SIMC PI", c.phase);
    m.Add({-0.25, 0, 0, 1});
    m.Add({0, 1, 0, 2});  // the step, t = 0
    m.Add({c.t_last, 1, 0.5, 1.5});
    const std::optional<MeasuredComparison> r = m.Comparison();
    ASSERT_TRUE(r);
    EXPECT_EQ(r->complete, c.complete) << "phase " << c.phase << ", last sample at " << c.t_last;
  }
}

TEST(MeasuredStep, NoRecordWithoutARuleAndEndsOnAnotherRuleOrTEqualsZero) {
  MeasuredStep m;
  for (const TickSample& s : Ticks(2, 3, 3)) m.Add(s);
  EXPECT_FALSE(m.Comparison()) << "no rule of the table in force";
  m.SetRule("AMIGO", 5);
  EXPECT_FALSE(m.Comparison()) << "the step came before the rule was applied";
  for (const TickSample& s : Ticks(3, 4, 5, 3.1)) m.Add(s);  // the reference is 4 from t = 3.1 on
  ASSERT_TRUE(m.Comparison());
  EXPECT_NEAR(m.Comparison()->t_step, 3.1, 1e-9);

  m.SetRule("SIMC PI", 5);
  EXPECT_TRUE(m.Changed());
  EXPECT_FALSE(m.Comparison()) << "another rule: the old record no longer applies";

  for (const TickSample& s : Ticks(2, 3, 7, 5.1)) m.Add(s);  // back to 3 at t = 5.1
  ASSERT_TRUE(m.Comparison());
  m.Add({0, 3, 3, 2});  // t = 0
  EXPECT_FALSE(m.Comparison());

  // Non-finite samples are ignored, never recorded.
  m.Add({0.1, 3, 3, 2});
  m.Add({0.2, 4, std::nan(""), 2});
  m.Add({0.3, 4, 3.5, 2});
  const std::optional<MeasuredComparison> c = m.Comparison();
  ASSERT_TRUE(c);
  for (double v : c->y) EXPECT_TRUE(std::isfinite(v));
}

}  // namespace
