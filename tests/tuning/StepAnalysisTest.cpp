// The two-level identification and the stop-and-analyse operation.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "engine/EngineStartup.h"
#include "engine/SampleTick.h"
#include "engine/SettingRules.h"
#include "tuning/StepAnalysis.h"

namespace pidlab {
namespace {

// 400 entries: (0, 0, 0), then t = 0.1 (i - 1), u = step and the response of
// gain 2, time constant 2 s and dead time 1 s to it.
std::vector<StepTestSample> FirstOrderRecord(double step = 1) {
  std::vector<StepTestSample> r{{0, 0, 0}};
  for (int i = 1; i < 400; ++i) {
    const double t = 0.1 * (i - 1);
    const double y = t <= 1 ? 0 : 2 * (1 - std::exp(-(t - 1) / 2));
    r.push_back({t, step * y, step});
  }
  return r;
}

void ExpectRefusal(const StepModel& m, const std::string& first_line) {
  EXPECT_FALSE(m.ok) << first_line;
  EXPECT_EQ(m.box.lines[0], first_line);
  EXPECT_EQ(m.box.paint, BoxPaint::Set);
  EXPECT_EQ(m.box.background, Rgb(128, 0, 0));
  EXPECT_EQ(m.box.text, Rgb(255, 255, 0));
  for (const std::string& line : m.box.lines) {
    EXPECT_FALSE(line.empty());
    EXPECT_LE(line.size(), 10u) << line;
  }
}

TEST(AnalyseStepTest, IdentifiesAFirstOrderResponseWithDeadTime) {
  const std::vector<StepTestSample> r = FirstOrderRecord();
  const StepModel m = AnalyseStepTest(r, 1, 0.3, 0.8, 1, 0.1);
  ASSERT_TRUE(m.ok);
  // The levels are met between samples and the times are three-entry means,
  // so T and L come out a little off the true 2 s and 1 s.
  EXPECT_NEAR(m.k0, 2, 1e-8);
  EXPECT_NEAR(m.T, 1.99558900037, 1e-9);
  EXPECT_NEAR(m.L, 1.05489007184, 1e-9);
  EXPECT_NEAR(m.T63, 2.86666666667, 1e-9);

  EXPECT_EQ(AnalysisBox(m, '.').lines,
            (std::array<std::string, 4>{"k0=2", "L=1.055", "T=1.996", "T63=2.867"}));
  EXPECT_EQ(AnalysisBox(m, ',').lines,
            (std::array<std::string, 4>{"k0=2", "L=1,055", "T=1,996", "T63=2,867"}));
  EXPECT_EQ(AnalysisBox(m, '.').paint, BoxPaint::Window);

  // The added dead time is c_h sampling periods of the h in force.
  EXPECT_NEAR(AnalyseStepTest(r, 1, 0.3, 0.8, 2.5, 0.2).L - m.L, 2.5 * 0.2 - 0.1, 1e-12);
  // Other levels move T and L, never k0.
  const StepModel other = AnalyseStepTest(r, 1, 0.2, 0.8, 1, 0.1);
  EXPECT_EQ(other.k0, m.k0);
  EXPECT_NE(other.T, m.T);
  EXPECT_NE(other.L, m.L);
}

TEST(AnalyseStepTest, FollowsTheSignOfTheStep) {
  // A step down with a falling response is the same process.
  const StepModel down = AnalyseStepTest(FirstOrderRecord(-1), -1, 0.3, 0.8, 1, 0.1);
  const StepModel up = AnalyseStepTest(FirstOrderRecord(), 1, 0.3, 0.8, 1, 0.1);
  ASSERT_TRUE(down.ok);
  EXPECT_DOUBLE_EQ(down.k0, up.k0);
  EXPECT_DOUBLE_EQ(down.T, up.T);
  EXPECT_DOUBLE_EQ(down.L, up.L);
  EXPECT_DOUBLE_EQ(down.T63, up.T63);
  // Looking for a rise in a falling response finds the levels at the start.
  ExpectRefusal(AnalyseStepTest(FirstOrderRecord(-1), 1, 0.3, 0.8, 1, 0.1), "lev1 met");
}

// A response recorded elsewhere: `before` samples at u = 0 from t = 0, the
// step of u to 1 at t = 0.1 before, and the response of gain 2, dead time
// 1 s and time constant 5 s to it, 40 s in all.
std::vector<StepTestSample> RecordWithSamplesBefore(int before) {
  std::vector<StepTestSample> r;
  const double t_step = 0.1 * before;
  for (int i = 0; i < 400 + before; ++i) {
    const double t = 0.1 * i;
    const double y = t <= t_step + 1 ? 0 : 2 * (1 - std::exp(-(t - t_step - 1) / 5));
    r.push_back({t, y, i < before ? 0.0 : 1.0});
  }
  return r;
}

TEST(AnalyseStepTest, SamplesBeforeTheStepAreIgnored) {
  const std::vector<StepTestSample> r = RecordWithSamplesBefore(20);
  EXPECT_EQ(StepStart(r), 19u);  // the last sample before the step is the analysis' entry 0
  const StepModel m = AnalyseStepTest(r, 1, 0.3, 0.8, 1, 0.1);
  ASSERT_TRUE(m.ok);
  // True L 1 s (plus the c_h h = 0.1 s the method adds), not the 2 s more
  // that the samples before the step would count as dead time.
  EXPECT_NEAR(m.L, 1.1, 0.1);
  EXPECT_NEAR(m.T, 5, 0.1);
  EXPECT_NEAR(m.k0, 2, 1e-3);
  EXPECT_EQ(m.first, 19u);
  EXPECT_EQ(StepFoundNote(m, '.'), "step found at t = 2 s; 19 samples before it ignored");
  EXPECT_EQ(StepFoundNote(AnalyseStepTest(RecordWithSamplesBefore(2), 1, 0.3, 0.8, 1, 0.1), ','),
            "step found at t = 0,2 s; 1 sample before it ignored");

  // Exactly the analysis of the record cut at the step: the samples before it count for nothing.
  const StepModel cut = AnalyseStepTest(std::span(r).subspan(19), 1, 0.3, 0.8, 1, 0.1);
  EXPECT_EQ(cut.first, 0u);
  EXPECT_EQ(StepFoundNote(cut, '.'), "");
  EXPECT_EQ((std::array{m.k0, m.L, m.T, m.T63}), (std::array{cut.k0, cut.L, cut.T, cut.T63}));
}

TEST(AnalyseStepTest, ARecordThatStartsAtTheStepIsAnalysedWhole) {
  // As "Start steptest" records it and "Save ST" writes it: entry 0 holds u
  // before the step, entry 1 the first one after it. Its figures are those
  // the two-level method gives on entries 0, 1, 2 ... (pinned above).
  const std::vector<StepTestSample> r = FirstOrderRecord();
  EXPECT_EQ(StepStart(r), 0u);
  const StepModel m = AnalyseStepTest(r, 1, 0.3, 0.8, 1, 0.1);
  EXPECT_EQ(m.first, 0u);
  EXPECT_EQ(StepFoundNote(m, '.'), "");
  EXPECT_NEAR(m.L, 1.05489007184, 1e-9);
  // A record whose u never changes is analysed from entry 0 too, and refused there.
  std::vector<StepTestSample> flat = r;
  for (StepTestSample& e : flat) e.u = 1;
  EXPECT_EQ(StepStart(flat), 0u);
  ExpectRefusal(AnalyseStepTest(flat, 1, 0.3, 0.8, 1, 0.1), "u did not");
}

TEST(AnalyseStepTest, RecordsAndLevelsWithoutAModelAreRefused) {
  // Each record is exactly as long as its valid entries, so a read past them
  // is caught by the address sanitizer.
  const std::vector<StepTestSample> good = FirstOrderRecord();
  std::vector<StepTestSample> flat_u = good;
  for (StepTestSample& e : flat_u) e.u = 1;
  std::vector<StepTestSample> flat_y = good;
  for (StepTestSample& e : flat_y) e.y = 0.5;
  const std::vector<StepTestSample> jump{{0, 0, 0}, {0, 2, 1}, {0.1, 2, 1}, {0.2, 2, 1}, {0.3, 2, 1}};
  std::vector<StepTestSample> late_jump = good;  // 63 % first met at entry 1
  late_jump[1].y = 1.5;
  std::vector<StepTestSample> huge_y = good;  // finite, but their sums are not
  for (StepTestSample& e : huge_y) e.y *= 8e307;
  constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

  struct Case {
    const char* what;
    std::vector<StepTestSample> record;
    int sign;
    double lev1, lev2;
    const char* first_line;
    double c_h = 1, h = 0.1;
  } const cases[] = {
      {"one entry", {{0, 0, 0}}, 1, 0.3, 0.8, "Too few"},
      {"two entries", {{0, 0, 0}, {0, 1, 1}}, 1, 0.3, 0.8, "Too few"},
      {"lev1 0", good, 1, 0, 0.8, "lev1 must"},
      {"lev1 1", good, 1, 1, 0.8, "lev1 must"},
      {"lev1 negative", good, 1, -0.2, 0.8, "lev1 must"},
      {"lev1 NaN", good, 1, kNaN, 0.8, "lev1 must"},
      {"lev2 above 1", good, 1, 0.3, 1.5, "lev2 must"},
      {"lev2 0", good, 1, 0.3, 0, "lev2 must"},
      {"equal levels", good, 1, 0.5, 0.5, "lev1 and"},
      {"step 0", good, 0, 0.3, 0.8, "step is 0:"},
      {"u unchanged", flat_u, 1, 0.3, 0.8, "u did not"},
      {"y unchanged", flat_y, 1, 0.3, 0.8, "y did not"},
      {"crossing at entry 1", jump, 1, 0.3, 0.8, "lev1 met"},
      {"63% at entry 1", late_jump, 1, 0.7, 0.8, "63% met"},
      {"y overflows", huge_y, 1, 0.3, 0.8, "lev1 not"},
      {"dead time overflows", good, 1, 0.3, 0.8, "Numbers", 1e308, 10},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ExpectRefusal(AnalyseStepTest(c.record, c.sign, c.lev1, c.lev2, c.c_h, c.h), c.first_line);
  }
  EXPECT_EQ(AnalyseStepTest(jump, 1, 0.3, 0.8, 1, 0.1).box.lines[1], "at entry 1");
}

TEST(AnalyseStepTest, EntryTwoIsTheFirstCrossingTheMeansAllow) {
  // u steps at entry 1, y climbs 0, 0, 1, 1, 2, ...: y_0 = 1/3 and y_end = 2,
  // so lev1 = 0.3 is met at entry 2, lev2 = 0.8 and 63 % at entry 4.
  std::vector<StepTestSample> r;
  const double y[] = {0, 0, 1, 1, 2, 2, 2, 2};
  for (int i = 0; i < 8; ++i) r.push_back({0.1 * i, y[i], i > 0 ? 1.0 : 0.0});
  const StepModel m = AnalyseStepTest(r, 1, 0.3, 0.8, 1, 0.1);
  ASSERT_TRUE(m.ok) << m.box.Joined();
  // The crossing time at entry 2 is the mean of entries 0..2, the start time
  // itself: no dead time beyond the level's share and c_h h.
  const double T = 0.2 / std::log(3.5);
  EXPECT_NEAR(m.k0, 5.0 / 3, 1e-12);
  EXPECT_NEAR(m.T, T, 1e-12);
  EXPECT_NEAR(m.L, std::log(0.7) * T + 0.1, 1e-12);
  EXPECT_NEAR(m.T63, 0.2, 1e-12);

  // One entry earlier is one too early.
  r[1].y = 2;
  const StepModel early = AnalyseStepTest(r, 1, 0.3, 0.8, 1, 0.1);
  ExpectRefusal(early, "lev1 met");
  EXPECT_EQ(early.box.lines[1], "at entry 1");
}

// A running loop before a manual step: u moves with the noise from the first
// sample on, by more than the step at times, but the step begins the stretch
// where u holds still, and the dead time is the process's, not the length of
// the closed-loop stretch.
TEST(AnalyseStepTest, AClosedLoopStretchBeforeAManualStepIsNoDeadTime) {
  auto s = std::make_unique<ControllerState>();
  NoBoard board;
  StartEngine(*s, board, 5u);
  SetSimulation(*s, true, {1, 1, 0.2, 1.5});  // a dead time of 1.5 s, lags of 1 s and 0.2 s
  SetK(*s, 0.5);                              // a PI loop that settles with that dead time
  SetTi(*s, 1.5);
  SetTd(*s, 0);
  SetSigma(*s, 0.05);
  SetRef(*s, 1);
  std::vector<StepTestSample> r;
  for (int i = 0; i < 600; ++i) SampleTick(*s, board);  // settled
  for (int i = 0; i < 200; ++i) {
    SampleTick(*s, board);
    r.push_back({s->t, s->y_f, s->u});
  }
  SetManual(*s, true);
  SetUMan(*s, s->u + 1);
  for (int i = 0; i < 400; ++i) {
    SampleTick(*s, board);
    r.push_back({s->t, s->y_f, s->u});
  }
  ASSERT_NE(r[1].u, r[0].u);  // the first change of u is at sample 1
  EXPECT_EQ(StepStart(r), 199u);
  const StepModel m = AnalyseStepTest(r, 1, 0.3, 0.8, 1, 0.1);
  ASSERT_TRUE(m.ok) << m.box.Joined();
  EXPECT_GT(m.L, 1.5);
  EXPECT_LT(m.L, 2.2);  // the lags add some; 20 s of closed loop would add 20
  EXPECT_NEAR(m.k0, 1, 0.05);
  EXPECT_EQ(StepFoundNote(m, '.').rfind("step found at t = ", 0), 0u);

  // A record whose u never holds still after its largest change: the closed
  // loop's answer to a reference step is no step response.
  std::vector<StepTestSample> loop(r.begin(), r.begin() + 200);
  for (size_t i = 0; i < 100; ++i) loop[i].u = 0;
  ExpectRefusal(AnalyseStepTest(loop, 1, 0.3, 0.8, 1, 0.1), "u does");
}

class StopAndAnalyseTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::vector<StepTestSample> r = FirstOrderRecord();
    std::copy(r.begin(), r.end(), s->st_data.begin());
    s->st_n = static_cast<int32_t>(r.size());
    s->st_running = true;
  }
  std::unique_ptr<ControllerState> s = std::make_unique<ControllerState>();
};

TEST_F(StopAndAnalyseTest, StopsStoresTheModelAndCanRepeat) {
  const StepModel m = StopAndAnalyse(*s, 0.25, 0.75, 2, '.');
  ASSERT_TRUE(m.ok);
  EXPECT_FALSE(s->st_running);
  EXPECT_EQ(s->st_n, 400);
  EXPECT_EQ(s->lev1, 0.25);
  EXPECT_EQ(s->lev2, 0.75);
  EXPECT_EQ(s->c_h, 2);
  EXPECT_EQ(s->k0, m.k0);
  EXPECT_EQ(s->L, m.L);
  EXPECT_EQ(s->T, m.T);
  EXPECT_EQ(m.box.lines[0], "k0=2");

  const StepModel again = StopAndAnalyse(*s, 0.25, 0.75, 2, '.');
  EXPECT_EQ(again.L, m.L);
  EXPECT_EQ(again.T, m.T);
}

// The record's own change of u gives k0; when it is not the stored step, or
// the record's spacing is not h, the analysis says so in words.
TEST_F(StopAndAnalyseTest, ARecordThatDisagreesWithTheStepOrHIsNamed) {
  s->step = 1;
  s->h = 0.1;
  EXPECT_EQ(StopAndAnalyse(*s, 0.3, 0.8, 1, '.').warning, "");
  s->step = 0.5;
  StepModel m = StopAndAnalyse(*s, 0.3, 0.8, 1, '.');
  ASSERT_TRUE(m.ok);
  EXPECT_NEAR(m.k0, 2, 1e-3);
  EXPECT_EQ(
      m.warning,
      "the change of u in the record, 1 V, is not the step of 0.5 V; k0 is taken from the record's change");
  EXPECT_NE(StepFoundNote(m, '.').find(m.warning), std::string::npos);
  s->step = 1;
  s->h = 0.02;
  m = StopAndAnalyse(*s, 0.3, 0.8, 1, ',');
  EXPECT_EQ(m.warning,
            "the record's spacing, 0,1 s, is not the h in force, 0,02 s; L counts c_h periods of h");
  s->h = 0.1;
  EXPECT_EQ(StopAndAnalyse(*s, 0.3, 0.8, 1, '.').warning, "");
}

TEST_F(StopAndAnalyseTest, RefusalsLeaveTheModel) {
  s->k0 = 7, s->L = 8, s->T = 9;
  s->step = -1;  // a rising record taken as the answer to a step down
  StepModel m = StopAndAnalyse(*s, 0.3, 0.8, 1, '.');
  EXPECT_FALSE(m.ok);
  EXPECT_EQ(m.box.lines[0], "lev1 met");
  EXPECT_FALSE(s->st_running);

  s->step = 1;
  s->st_n = 0;
  s->st_running = true;  // an empty load during a test leaves it running
  m = StopAndAnalyse(*s, 0.3, 0.8, 1, '.');
  EXPECT_FALSE(m.ok);
  EXPECT_EQ(m.box.lines, MustStartBox().lines);
  EXPECT_EQ(m.box.background, Rgb(128, 0, 0));
  EXPECT_TRUE(s->st_running);

  EXPECT_EQ(s->k0, 7);
  EXPECT_EQ(s->L, 8);
  EXPECT_EQ(s->T, 9);
}

}  // namespace
}  // namespace pidlab
