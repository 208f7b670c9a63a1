// Starting a step test and the tick's capture, alone and in the running loop.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>

#include "engine/EngineStartup.h"
#include "engine/SampleTick.h"
#include "engine/SettingRules.h"
#include "tuning/StepAnalysis.h"
#include "tuning/StepTest.h"

namespace pidlab {
namespace {

TEST(StartStepTest, SwitchesToManualAndStepsTheManualValue) {
  struct Case {
    const char* what;
    bool manual;
    double u_man, step;
    double u_man_after;
  } const cases[] = {
      {"from automatic: the step starts from the last u", false, 0, 0.5, 1.7},
      {"already manual: u_man keeps its value", true, 2, 0.5, 2.5},
      {"step down", false, 0, -0.7, 0.5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto s = std::make_unique<ControllerState>();
    s->t = 3.3, s->y_f = 0.9, s->u = 1.2;
    s->Manual = c.manual;
    s->u_man = c.u_man;
    const StepBox box = StartStepTest(*s, c.step);
    EXPECT_TRUE(s->st_running);
    EXPECT_EQ(s->st_n, 1);
    EXPECT_EQ(s->st_data[0].t, 3.3);
    EXPECT_EQ(s->st_data[0].y, 0.9);
    EXPECT_EQ(s->st_data[0].u, 1.2);
    EXPECT_TRUE(s->Manual);
    EXPECT_DOUBLE_EQ(s->u_man, c.u_man_after);
    EXPECT_EQ(s->step, c.step);
    EXPECT_EQ(box.lines, (std::array<std::string, 4>{"Click Stop", "steptest", "to finish", "    "}));
    EXPECT_EQ(box.background, Rgb(128, 0, 128));
    EXPECT_EQ(box.text, Rgb(255, 255, 255));
  }
}

TEST(StartStepTest, RestartAndUnusableStep) {
  auto s = std::make_unique<ControllerState>();
  StartStepTest(*s, 1);
  s->st_n = 50;
  StartStepTest(*s, 1);  // starts over and adds the step once more
  EXPECT_EQ(s->st_n, 1);
  EXPECT_EQ(s->u_man, 2);

  // As with a step field that does not parse: the test runs, u_man and step stay.
  StartStepTest(*s, std::numeric_limits<double>::infinity());
  EXPECT_TRUE(s->st_running);
  EXPECT_EQ(s->u_man, 2);
  EXPECT_EQ(s->step, 1);
}

TEST(CaptureStepTestSample, AppendsOnlyWhileRunningAndNeverPastTheRecord) {
  auto s = std::make_unique<ControllerState>();
  s->st_n = 3;
  s->t = 1, s->y_f = 2, s->u = 3;
  EXPECT_FALSE(CaptureStepTestSample(*s));
  EXPECT_EQ(s->st_n, 3);

  s->st_running = true;
  EXPECT_FALSE(CaptureStepTestSample(*s));
  EXPECT_EQ(s->st_n, 4);
  EXPECT_EQ(s->st_data[3].u, 3);

  s->st_n = kStepTestCapacity - 1;
  EXPECT_TRUE(CaptureStepTestSample(*s));  // entry 9999 fills the record
  EXPECT_EQ(s->st_n, kStepTestCapacity);
  EXPECT_TRUE(CaptureStepTestSample(*s));  // already full: nothing written
  EXPECT_EQ(s->st_n, kStepTestCapacity);
}

// The window's share of the tick: capture, and stop-and-analyse on a full record.
class StepTestHooks final : public TickHooks {
 public:
  void StepTestCapture(ControllerState& s, const TickValues&) override {
    if (CaptureStepTestSample(s)) {
      model = StopAndAnalyse(s, s.lev1, s.lev2, s.c_h, '.');
      ++stops;
    }
  }
  StepModel model;
  int stops = 0;
};

TEST(StepTestInTheLoop, RecordsUntilFullAndIdentifiesTheSimulatedProcess) {
  auto s = std::make_unique<ControllerState>();
  NoBoard board;
  StartEngine(*s, board, 1u);
  SetSimulation(*s, true, CurrentProcessEntries(*s));
  SetKm(*s, 1.5);
  SetTau(*s, 0.5);
  SetRef(*s, 1);
  StepTestHooks hooks;
  for (int i = 0; i < 1000; ++i) SampleTick(*s, board, hooks);  // settle at y = 1
  const double u_before = s->u;

  StartStepTest(*s, 0.5);
  int ticks = 0;
  while (s->st_running && ticks < 20000) {
    SampleTick(*s, board, hooks);
    ++ticks;
  }
  EXPECT_EQ(ticks, 9999);  // entry 0 at the press, then one entry a tick
  EXPECT_EQ(hooks.stops, 1);
  EXPECT_EQ(s->st_n, kStepTestCapacity);
  EXPECT_EQ(s->st_data[0].t, s->st_data[1].t);
  EXPECT_EQ(s->st_data[0].u, u_before);
  EXPECT_EQ(s->st_data[1].u, u_before + 0.5);
  SampleTick(*s, board, hooks);
  EXPECT_EQ(hooks.stops, 1);

  // Two lags of 1 s and 2 s behind 0.5 s of dead time: gain exact, and a
  // first-order fit with a longer dead time and a time constant near their sum.
  ASSERT_TRUE(hooks.model.ok) << hooks.model.box.Joined();
  EXPECT_NEAR(s->k0, 1.5, 1e-6);
  EXPECT_GT(s->L, 0.5);
  EXPECT_LT(s->L, 2);
  EXPECT_GT(s->T, 2);
  EXPECT_LT(s->T, 3);
}

// The second press of a double click comes before any tick has recorded the
// first press's step: it is the same start, and the step goes in once. A
// start after that tick starts over, from the u then in force.
TEST(StartStepTest, ADoubleClickStartsOnce) {
  auto s = std::make_unique<ControllerState>();
  NoBoard board;
  StartEngine(*s, board, 1u);
  SetSimulation(*s, true, CurrentProcessEntries(*s));
  SetManual(*s, true);
  SetUMan(*s, 1);
  for (int i = 0; i < 300; ++i) SampleTick(*s, board);
  StartStepTest(*s, 0.5);
  StartStepTest(*s, 0.5);
  EXPECT_EQ(s->u_man, 1.5);
  EXPECT_EQ(s->st_n, 1);
  StepTestHooks hooks;
  for (int i = 0; i < 600; ++i) SampleTick(*s, board, hooks);
  EXPECT_EQ(s->st_data[0].u, 1);
  EXPECT_EQ(s->st_data[s->st_n - 1].u, 1.5);
  const StepModel m = StopAndAnalyse(*s, 0.3, 0.8, 1, '.');
  ASSERT_TRUE(m.ok) << m.box.Joined();
  EXPECT_NEAR(s->k0, 1, 1e-3);  // the simulated process's gain
  EXPECT_EQ(m.warning, "");

  // Started again once a tick has recorded the step: a deliberate restart.
  StartStepTest(*s, 0.5);
  SampleTick(*s, board, hooks);
  StartStepTest(*s, 0.5);
  EXPECT_EQ(s->u_man, 2.5);
  EXPECT_EQ(s->st_data[0].u, 2);
}

}  // namespace
}  // namespace pidlab
