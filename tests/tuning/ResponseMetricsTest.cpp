// Response metrics against hand-worked responses.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <numbers>

#include "tuning/ResponseMetrics.h"

using namespace pidlab;

namespace {

// A closed-loop record: the reference steps from 0 to `to` at t = 0 (one
// sample before it at -h), y follows f(t) from then on, u is 0 before the
// step and 1 after it.
struct Record {
  std::vector<double> t, y, u, ref;
  ResponseRecord View() const { return {t, y, u, ref}; }
};

Record Closed(const std::function<double(double)>& f, double length, double h = 0.001, double to = 1) {
  Record r;
  r.t.push_back(-h);
  r.y.push_back(0);
  r.u.push_back(0);
  r.ref.push_back(0);
  for (int k = 0; k * h <= length + 1e-12; ++k) {
    r.t.push_back(k * h);
    r.y.push_back(f(k * h));
    r.u.push_back(1);
    r.ref.push_back(to);
  }
  return r;
}

// Unit step response of wn^2 / (s^2 + 2 zeta wn s + wn^2), zeta < 1.
double Underdamped(double zeta, double wn, double t) {
  const double wd = wn * std::sqrt(1 - zeta * zeta);
  return 1 - std::exp(-zeta * wn * t) / std::sqrt(1 - zeta * zeta) * std::sin(wd * t + std::acos(zeta));
}

bool Wordy(const std::string& text) {
  for (const char* bad : {"nan", "inf", "NaN", "Inf", "NAN", "INF"}) {
    if (text.find(bad) != std::string::npos) return false;
  }
  return true;
}

TEST(ResponseMetrics, FirstOrderStep) {
  const double T = 2, h = 0.001;
  const Record r = Closed([&](double t) { return 1 - std::exp(-t / T); }, 60, h);
  const auto all = ReferenceStepMetrics(r.View());
  ASSERT_EQ(all.size(), 1u);
  const StepMetrics& m = all[0];
  ASSERT_EQ(m.refusal, "");
  EXPECT_EQ(m.begin, 1u);
  EXPECT_EQ(m.t_step, 0);
  EXPECT_DOUBLE_EQ(m.step, 1);
  ASSERT_TRUE(m.rise_time);
  EXPECT_NEAR(*m.rise_time, T * std::log(9.0), h);
  EXPECT_EQ(m.overshoot, 0);
  EXPECT_EQ(m.undershoot, 0);
  ASSERT_TRUE(m.settling_time);
  EXPECT_NEAR(*m.settling_time, -T * std::log(0.02), h);
  ASSERT_TRUE(m.steady_state_error);
  EXPECT_NEAR(*m.steady_state_error, 0, 1e-9);
  // int e = T, int e^2 = T/2, int t e = T^2 over a window of 30 T.
  EXPECT_NEAR(m.iae, T, 1e-6);
  EXPECT_NEAR(m.ise, T / 2, 1e-6);
  EXPECT_NEAR(m.itae, T * T, 1e-5);
  EXPECT_EQ(m.effort, 1);
  EXPECT_NEAR(m.peak, 1, 1e-9);
}

TEST(ResponseMetrics, UnderdampedOvershootFollowsTheDamping) {
  for (double zeta : {0.1, 0.3, 0.5, 0.7}) {
    SCOPED_TRACE(zeta);
    const double wn = 2, h = 0.0005;
    const Record r = Closed([&](double t) { return Underdamped(zeta, wn, t); }, 40, h);
    const auto all = ReferenceStepMetrics(r.View());
    ASSERT_EQ(all.size(), 1u);
    const StepMetrics& m = all[0];
    const double s = std::sqrt(1 - zeta * zeta);
    EXPECT_NEAR(m.overshoot, 100 * std::exp(-std::numbers::pi * zeta / s), 0.01);
    EXPECT_NEAR(m.peak_time, std::numbers::pi / (wn * s), h);
    EXPECT_NEAR(m.peak, 1 + std::exp(-std::numbers::pi * zeta / s), 1e-4);
    ASSERT_TRUE(m.settling_time);
    // The response stays inside its envelope 1 +- e^(-zeta wn t) / s, which
    // enters the 2 % band at t_env; the last swing out of it comes at most
    // half a period before.
    const double t_env = std::log(1 / (0.02 * s)) / (zeta * wn);
    EXPECT_LE(*m.settling_time, t_env + h);
    EXPECT_GT(*m.settling_time, t_env - std::numbers::pi / (wn * s));
  }
}

TEST(ResponseMetrics, UndershootOfANonMinimumPhaseResponse) {
  // (1 - 2s) / (1 + s)^2: y = 1 - e^-t - 3 t e^-t, lowest at t = 2/3.
  const Record r = Closed([](double t) { return 1 - std::exp(-t) - 3 * t * std::exp(-t); }, 30);
  const StepMetrics m = ReferenceStepMetrics(r.View()).at(0);
  EXPECT_NEAR(m.undershoot, 100 * (3 * std::exp(-2.0 / 3) - 1), 1e-3);
  EXPECT_EQ(m.overshoot, 0);
}

TEST(ResponseMetrics, ResponsesWithoutAFigureSayWhy) {
  struct Case {
    const char* name;
    Record r;
    bool rise, settled;
  };
  const Case cases[] = {
      // A ramp passes the target and never stays in the band.
      {"ramp", Closed([](double t) { return 0.1 * t; }, 20), true, false},
      // The record ends before the first-order response (T = 2 s) reaches 90 %.
      {"cut short", Closed([](double t) { return 1 - std::exp(-t / 2); }, 3), false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const StepMetrics m = ReferenceStepMetrics(c.r.View()).at(0);
    EXPECT_EQ(m.refusal, "");
    EXPECT_EQ(m.rise_time.has_value(), c.rise);
    EXPECT_EQ(m.settling_time.has_value(), c.settled);
    const std::string text = FormatStepMetrics(m, 1, '.');
    EXPECT_TRUE(Wordy(text)) << text;
    EXPECT_NE(text.find("not settled"), std::string::npos) << text;
    EXPECT_EQ(text.find("not reached") != std::string::npos, !c.rise) << text;
  }
}

TEST(ResponseMetrics, ZeroStepsAndShortWindowsAreRefused) {
  // y already at the new reference.
  Record at_target = Closed([](double) { return 1; }, 5);
  at_target.y[0] = 1;
  // Reference step at the last sample but one.
  Record late = Closed([](double) { return 0; }, 5);
  for (size_t i = 0; i + 2 < late.ref.size(); ++i) late.ref[i] = 0;
  // A step test whose u never changes, and one whose y does not move.
  Record flat_u = Closed([](double) { return 0.5; }, 5);
  flat_u.u.assign(flat_u.u.size(), 1);
  Record flat_y = Closed([](double) { return 0; }, 5);

  EXPECT_EQ(ReferenceStepMetrics(at_target.View()).at(0).refusal,
            "zero step: y was already at the new reference");
  EXPECT_EQ(ReferenceStepMetrics(late.View()).at(0).refusal, "window too short: 2 samples after the step");
  EXPECT_EQ(StepTestMetrics({flat_u.t, flat_u.y, flat_u.u, {}}).refusal, "no step: u does not change");
  EXPECT_EQ(StepTestMetrics({flat_y.t, flat_y.y, flat_y.u, {}}).refusal, "zero step: y does not change");
  const std::vector<double> one{0};
  EXPECT_EQ(StepTestMetrics({one, one, one, {}}).refusal, "window too short: fewer than two samples");
  // A refusal is printed as the block's only line.
  const std::string text = FormatStepMetrics(ReferenceStepMetrics(late.View()).at(0), 3, '.');
  EXPECT_EQ(text, "step 3 at t = 4.999 s: ref 0 -> 1\n  window too short: 2 samples after the step\n");
}

TEST(ResponseMetrics, EveryReferenceChangeOpensAWindowThatEndsAtTheNextOrABackJump) {
  // ref 0 -> 1 at t = 1, 1 -> 3 at t = 3, then the time jumps back to 0
  // (the chart's "t=0"), and ref 3 -> 2 at t = 1 of the new count.
  Record r;
  auto add = [&](double t, double y, double ref) {
    r.t.push_back(t);
    r.y.push_back(y);
    r.u.push_back(y);
    r.ref.push_back(ref);
  };
  for (int k = 0; k < 50; ++k) add(0.1 * k, k < 10 ? 0 : k < 30 ? 1 : 3, k < 10 ? 0 : k < 30 ? 1 : 3);
  for (int k = 0; k < 30; ++k) add(0.1 * k, k <= 10 ? 3 : 2, k < 10 ? 3 : 2);
  const auto all = ReferenceStepMetrics(r.View());
  ASSERT_EQ(all.size(), 3u);
  EXPECT_EQ(all[0].begin, 10u);
  EXPECT_EQ(all[0].end, 30u);
  EXPECT_EQ(all[1].end, 50u);  // the jump back ends it
  EXPECT_DOUBLE_EQ(all[1].step, 2);
  EXPECT_EQ(all[2].begin, 60u);
  EXPECT_DOUBLE_EQ(all[2].t_step, 1);
  EXPECT_DOUBLE_EQ(all[2].step, -1);
  EXPECT_EQ(all[2].overshoot, 0);
  // The response jumps one sample after the reference: settled after 0.1 s.
  ASSERT_TRUE(all[2].settling_time);
  EXPECT_NEAR(*all[2].settling_time, 0.1, 1e-12);
  EXPECT_DOUBLE_EQ(all[2].effort, 1);
  // A reference that never changes gives no window.
  Record still = Closed([](double) { return 0; }, 1, 0.1, 0);
  EXPECT_TRUE(ReferenceStepMetrics(still.View()).empty());
}

TEST(ResponseMetrics, ReferenceChangesOnConsecutiveSamples) {
  // ref 0 -> 1 at sample 10, then 1 -> 2 `gap` samples later; y follows at
  // once. The first window must end at the second change, however close.
  struct Case {
    size_t gap;
    const char* refusal;
  } const cases[] = {
      {1, "window too short: no time passes after the step"},
      {2, "window too short: 2 samples after the step"},
      {3, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.gap);
    Record r;
    for (size_t k = 0; k < 40; ++k) {
      const double ref = k < 10 ? 0 : k < 10 + c.gap ? 1 : 2;
      r.t.push_back(0.1 * static_cast<double>(k));
      r.y.push_back(ref);
      r.u.push_back(ref);
      r.ref.push_back(ref);
    }
    const auto all = ReferenceStepMetrics(r.View());
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[0].begin, 10u);
    EXPECT_EQ(all[0].end, 10 + c.gap);
    EXPECT_EQ(all[0].refusal, c.refusal);
    EXPECT_EQ(all[1].begin, 10 + c.gap);
    EXPECT_EQ(all[1].end, 40u);
    EXPECT_EQ(all[1].refusal, "");
  }
}

TEST(ResponseMetrics, ReportGivesEveryFigureOnItsLine) {
  // Six samples 1 s apart, the reference steps 0 -> 1 at t = 1; worked by
  // hand: e = 1, 0.5, -0.2, 0, 0 over the window, u moves by 2, 1, 0.5, 0.5, 0.
  Record r;
  r.t = {0, 1, 2, 3, 4, 5};
  r.y = {0, 0, 0.5, 1.2, 1, 1};
  r.u = {0, 2, 1, 0.5, 1, 1};
  r.ref = {0, 1, 1, 1, 1, 1};
  const auto all = ReferenceStepMetrics(r.View());
  ASSERT_EQ(all.size(), 1u);
  EXPECT_EQ(FormatStepMetrics(all[0], 2, ','),
            "step 2 at t = 1 s: ref 0 -> 1\n"
            "  window                4 s, 5 samples\n"
            "  y0, target            0 V, 1 V (step 1 V)\n"
            "  rise time 10-90 %     1 s\n"
            "  peak                  1,2 V at 2 s\n"
            "  overshoot             20,00 %\n"
            "  undershoot            0,00 %\n"
            "  settling time +-2 %   3 s\n"
            "  steady-state error    0 V\n"
            "  IAE                   1,2 V s\n"
            "  ISE                   0,79 V^2 s\n"
            "  ITAE                  0,9 V s^2\n"
            "  control effort        4 V (total variation of u)\n");
}

TEST(ResponseMetrics, StepTestIsJudgedAgainstItsFinalValue) {
  // The step-test record of the analysis: entry 0 before the step, then a
  // gain of 2, dead time 1 s and time constant 2 s; the record reaches the
  // final value only within 0.02 %.
  std::vector<double> t{0}, y{0}, u{0};
  for (int i = 0; i < 2000; ++i) {
    const double ti = 0.01 * i;
    t.push_back(ti);
    y.push_back(ti <= 1 ? 0 : 2 * (1 - std::exp(-(ti - 1) / 2)));
    u.push_back(1);
  }
  const StepMetrics m = StepTestMetrics({t, y, u, {}});
  ASSERT_EQ(m.refusal, "");
  EXPECT_TRUE(m.open_loop);
  EXPECT_EQ(m.begin, 1u);
  EXPECT_NEAR(m.target, 2, 1e-3);
  EXPECT_NEAR(*m.rise_time, 2 * std::log(9.0), 0.02);
  EXPECT_FALSE(m.steady_state_error);
  // The area between the final value and the response: k0 (L + T).
  EXPECT_NEAR(m.iae, 2 * 3, 0.01);
  const std::string text = FormatStepMetrics(m, 1, ',');
  EXPECT_NE(text.find("step test"), std::string::npos) << text;
  EXPECT_NE(text.find("no reference"), std::string::npos) << text;
  EXPECT_NE(text.find("4,39"), std::string::npos) << text;  // the operator's separator
  EXPECT_TRUE(Wordy(text)) << text;
}

TEST(ResponseMetrics, TheBandIsAParameter) {
  const Record r = Closed([](double t) { return 1 - std::exp(-t); }, 30);
  MetricsOptions wide;
  wide.settling_band = 0.05;
  const StepMetrics m = ReferenceStepMetrics(r.View(), wide).at(0);
  EXPECT_NEAR(*m.settling_time, -std::log(0.05), 0.001);
  EXPECT_NE(FormatStepMetrics(m, 1, '.', wide).find("settling time +-5 %"), std::string::npos);
}

}  // namespace

namespace pidlab {
namespace {

TEST(ResponseMetrics, LevelsAndTimesShowATenthOfAPercentAndHalfASample) {
  struct Case {
    double v;
    double spacing;  // < 0: a level
    char sep;
    const char* text;
  } const cases[] = {
      {1.00104, -1, '.', "1.00104"},  // 0.1 % above 1 V: not "1.001"
      {2.5, -1, ',', "2,5"},
      {-0.0012345678, -1, '.', "-0.00123457"},
      {123456789, -1, '.', "123457000"},
      {0.1 + 0.2, -1, '.', "0.3"},  // rounding noise stays hidden
      {1234.5, 0.1, '.', "1234.5"},
      {1234.55, 0.1, '.', "1234.55"},  // half a sample at h = 0.1 s
      {12345.65, 0.1, ',', "12345,65"},
      {12345.6, 1, '.', "12345.6"},
      {3.3000000000000003, 0.2, '.', "3.3"},
      {0, 0.1, '.', "0"},
      {20.1, 0, '.', "20.1"},  // no spacing known: 6 digits
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.v);
    EXPECT_EQ(c.spacing < 0 ? LevelText(c.v, c.sep) : TimeText(c.v, c.spacing, c.sep), c.text);
  }
  EXPECT_EQ(LevelText(NAN, '.'), "out of range");
  EXPECT_EQ(TimeText(INFINITY, 0.1, '.'), "out of range");
}

TEST(ResponseMetrics, TheReportShowsASmallStepAndAStepBetweenWholeSeconds) {
  // The reference 1 -> 1.001 at t = 1234.5 s (h = 0.1 s), y overshooting to 1.00104.
  std::vector<double> t, y, u, ref;
  for (int k = 0; k < 400; ++k) {
    t.push_back(1220 + 0.1 * k);
    const bool after = t.back() >= 1234.5 - 1e-9;
    ref.push_back(after ? 1.001 : 1);
    y.push_back(!after ? 1 : k < 150 ? 1.00104 : 1.001);
    u.push_back(y.back());
  }
  const auto all = ReferenceStepMetrics({t, y, u, ref});
  ASSERT_EQ(all.size(), 1u);
  const std::string text = FormatStepMetrics(all[0], 1, '.');
  EXPECT_NE(text.find("step 1 at t = 1234.5 s: ref 1 -> 1.001\n"), std::string::npos) << text;
  EXPECT_NE(text.find("peak                  1.00104 V"), std::string::npos) << text;
  EXPECT_NE(text.find("1 V, 1.001 V (step 0.001 V)"), std::string::npos) << text;
}

}  // namespace
}  // namespace pidlab
