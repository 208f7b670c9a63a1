// The whole loop on the simulated process: the default controller settles at
// the reference with no steady-state error, with each anti-windup method.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "engine/EngineStartup.h"
#include "engine/SampleTick.h"
#include "engine/SettingRules.h"

using namespace pidlab;

namespace {

std::unique_ptr<ControllerState> DefaultLoop() {
  auto s = std::make_unique<ControllerState>();
  NoBoard board;
  StartEngine(*s, board, 3u);
  SetSimulation(*s, true, CurrentProcessEntries(*s));
  return s;
}

void RunTicks(ControllerState& s, int ticks) {
  NoBoard board;
  for (int i = 0; i < ticks; ++i) SampleTick(s, board);
}

TEST(ClosedLoop, DefaultControllerSettlesAtTheReference) {
  auto s = DefaultLoop();
  SetRef(*s, 2);
  RunTicks(*s, 3000);  // 300 s
  EXPECT_NEAR(s->y_f, 2, 1e-9);
  EXPECT_NEAR(s->u, 2, 1e-9);    // km = 1
  EXPECT_NEAR(s->u_I, 2, 1e-9);  // the integral carries the whole output
  EXPECT_FALSE(s->sat);
}

TEST(ClosedLoop, EveryAntiWindupMethodRecoversFromSaturation) {
  for (int mode = 0; mode < 3; ++mode) {
    auto s = DefaultLoop();
    s->AW_mode = mode;
    SetRef(*s, 4.5);  // the first seconds run into the 5 V limit
    RunTicks(*s, 1);
    EXPECT_TRUE(s->sat) << mode;
    RunTicks(*s, 4000);
    EXPECT_NEAR(s->y_f, 4.5, 1e-6) << mode;
    EXPECT_FALSE(s->sat) << mode;
  }
}

TEST(ClosedLoop, DeadTimeNoiseAndQuantisation) {
  auto s = DefaultLoop();
  SetTau(*s, 0.25);
  SetSigma(*s, 0.05);
  SetQuant(*s, 12);
  SetRef(*s, 2);
  RunTicks(*s, 3000);
  double mean = 0;
  NoBoard board;
  for (int i = 0; i < 1000; ++i) {
    SampleTick(*s, board);
    mean += s->y_f / 1000;
  }
  // Truncating quantisation biases the measurement down by about half a step.
  EXPECT_NEAR(mean, 2, 2.0 / 819);
}

TEST(ClosedLoop, ManualHoldsTheProcessAtTheManualValue) {
  auto s = DefaultLoop();
  SetManual(*s, true);
  SetUMan(*s, 1.5);
  RunTicks(*s, 3000);
  EXPECT_NEAR(s->y_f, 1.5, 1e-9);
  // Back to automatic: the frozen integral takes over without a jump in u.
  SetManual(*s, false);
  RunTicks(*s, 3000);
  EXPECT_NEAR(s->y_f, s->ref, 1e-6);
}

}  // namespace
