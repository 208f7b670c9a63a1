// The whole loop on the simulated process: the default controller settles at
// the reference with no steady-state error, with each anti-windup method.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>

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

// A reference the output cannot reach holds the loop at one limit for minutes;
// once a reachable one is set, each method must bring y there within a few
// time constants of the closed loop, for a direct-acting loop (K > 0 on
// km > 0) and a reverse-acting one (K < 0 on km < 0), at either limit.
TEST(ClosedLoop, EveryAntiWindupMethodLeavesEitherLimitWhateverTheSignOfK) {
  struct Side {
    const char* name;
    double u_wanted;  // the output the unreachable reference would need
  } const sides[] = {{"upper", 6}, {"lower", -1}};
  for (const double sign : {1.0, -1.0}) {
    for (int mode = 0; mode < 3; ++mode) {
      for (const Side& side : sides) {
        auto s = DefaultLoop();
        SetKm(*s, sign);
        SetK(*s, 2 * sign);
        SetTd(*s, 0);
        s->AW_mode = mode;
        SetRef(*s, sign * side.u_wanted);  // y = km u at rest
        RunTicks(*s, 2000);                // 200 s held at the limit
        const std::string what = std::string(sign > 0 ? "K > 0, " : "K < 0, ") + side.name +
                                 " limit, method " + std::to_string(mode);
        ASSERT_TRUE(s->sat) << what;
        ASSERT_DOUBLE_EQ(s->u, side.u_wanted > 5 ? 5 : 0) << what;
        const double target = 2 * sign;  // u = 2 V, well inside the range
        SetRef(*s, target);
        RunTicks(*s, 150);  // 15 s; without anti-windup the way back takes about 25 s
        EXPECT_NEAR(s->y_f, target, 0.05) << what;
        EXPECT_FALSE(s->sat) << what;
      }
    }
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

// The process input was constant for minutes, so a longer dead time changes
// nothing at the output: y stays within the noise, whether the line held the
// older inputs or grows past what it ever held. In closed loop with a
// controller that stays stable with the longer dead time, and in manual mode
// for dead times no PID loop here would survive.
TEST(ClosedLoop, ASettledLoopStaysSettledThroughALongerDeadTime) {
  struct Case {
    double h, tau_before, tau_after;
    int settle;  // ticks
    bool manual;
  } const cases[] = {
      {0.1, 1, 2, 3000, false},     // within the line, which held the last minutes
      {0.1, 0, 30, 3000, true},     // far back, still within it
      {0.01, 0, 150, 12000, true},  // 15000 samples: longer than the line has ever been
  };
  for (const Case& c : cases) {
    auto s = DefaultLoop();
    SetH(*s, c.h);
    SetTau(*s, c.tau_before);
    SetK(*s, 0.5);
    SetTi(*s, 4);
    SetTd(*s, 0);
    SetSigma(*s, 0.01);
    if (c.manual) {
      SetManual(*s, true);
      SetUMan(*s, 2);
    } else {
      SetRef(*s, 2);
    }
    RunTicks(*s, c.settle);
    SetTau(*s, c.tau_after);
    NoBoard board;
    double worst = 0;
    for (int i = 0; i < 3000; ++i) {
      SampleTick(*s, board);
      worst = std::max(worst, std::abs(s->y_f - 2));
    }
    EXPECT_LT(worst, 0.02) << "tau " << c.tau_before << " -> " << c.tau_after << " at h = " << c.h;
  }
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
