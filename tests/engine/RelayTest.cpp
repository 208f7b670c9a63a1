// The relay experiment in the tick: its output range, the ways it ends, the
// bumpless return to PID control and the settings it refuses.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <numbers>
#include <span>
#include <string>
#include <vector>

#include "engine/EngineStartup.h"
#include "engine/Relay.h"
#include "engine/SampleTick.h"
#include "engine/SettingRules.h"
#include "engine/SettledStretch.h"

using namespace pidlab;

namespace {

// A board whose process is the simulated one; it can be made to go away.
class AwayBoard : public Board {
 public:
  bool away = false;
  int32_t last_count = -1;
  int32_t OpenBoard(OpenMode) override { return 0; }
  BoardInputs ReadInputs() override {
    BoardInputs in;
    in.y_meas = 1;
    in.held = away;
    return in;
  }
  void WriteOutput(int32_t count) override { last_count = count; }
};

class RelayLoop : public ::testing::Test {
 protected:
  std::unique_ptr<ControllerState> owned = std::make_unique<ControllerState>();
  ControllerState& s = *owned;
  AwayBoard board;
  RelaySettings set;

  void SetUp() override {
    StartEngine(s, board, 3u);
    SetH(s, 0.05);
    SetSimulation(s, true, {1, 2, 0.5, 1});
    SetRef(s, 2);
    set.d = 0.5;
    set.eps = 0;
    set.u0 = 2;
  }
  void Ticks(int n) {
    for (int k = 0; k < n && s.relay.running; ++k) SampleTick(s, board);
  }
};

TEST_F(RelayLoop, EveryWayItEnds) {
  struct Case {
    const char* what;
    std::function<void(ControllerState&, RelaySettings&)> before;  // before the start
    std::function<void(ControllerState&, AwayBoard&)> during;      // after 200 ticks
    RelayEnd end;
  };
  const Case cases[] = {
      {"converged", nullptr, nullptr, RelayEnd::Converged},
      {"cycles", [](ControllerState&, RelaySettings& r) { r.max_cycles = 3; }, nullptr, RelayEnd::MaxCycles},
      {"time", [](ControllerState&, RelaySettings& r) { r.max_time = 20; }, nullptr, RelayEnd::TimeLimit},
      {"stop", nullptr, [](ControllerState& c, AwayBoard&) { EndRelay(c, RelayEnd::Stopped); },
       RelayEnd::Stopped},
      {"manual", nullptr, [](ControllerState& c, AwayBoard&) { SetManual(c, true); }, RelayEnd::Manual},
      {"board", [](ControllerState& c, RelaySettings&) { c.Simulation = false; },
       [](ControllerState&, AwayBoard& b) { b.away = true; }, RelayEnd::BoardFault},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    *owned = ControllerState{};
    board = AwayBoard{};
    SetUp();
    ControllerState& st = s;
    RelaySettings r = set;
    if (c.before) c.before(st, r);
    ASSERT_EQ(StartRelay(st, r), "");
    for (int k = 0; k < 200 && st.relay.running; ++k) SampleTick(st, board);
    if (c.during) {
      ASSERT_TRUE(st.relay.running);
      c.during(st, board);
    }
    for (int k = 0; k < 100000 && st.relay.running; ++k) SampleTick(st, board);
    EXPECT_FALSE(st.relay.running);
    EXPECT_EQ(st.relay.end, c.end);
    EXPECT_LE(st.relay.elapsed, r.max_time + 1.001 * st.h);
    EXPECT_LE(st.relay.n_cycles, r.max_cycles);
  }
}

// A relay whose levels cannot carry y across the reference, or whose
// hysteresis the cycle cannot cross, gives up after a few expected periods
// with the reason, not after its hour.
TEST_F(RelayLoop, EndsWhenNoSwitchComes) {
  struct Case {
    const char* what;
    double u0, d, eps;
    bool model;  // a step test's model sets the expected period
  } const cases[] = {
      {"levels below the reference", 0.2, 0.5, 0, false},
      {"hysteresis wider than the swing", 2, 0.3, 1.5, false},
      {"levels below, with a model", 0.2, 0.5, 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    *owned = ControllerState{};
    SetUp();
    for (int k = 0; k < 400; ++k) SampleTick(s, board);  // settled near the reference
    if (c.model) {
      s.k0 = 1;
      s.L = 0.5;
      s.T = 6;  // slower than the process: the wait grows with it
    }
    const double expected = c.model ? 2 * (0.5 + 6) : 2 * (0.5 + 1 + 2);
    set.u0 = c.u0;
    set.d = c.d;
    set.eps = c.eps;
    ASSERT_EQ(StartRelay(s, set), "");
    Ticks(200000);
    EXPECT_EQ(s.relay.end, RelayEnd::NoSwitch);
    EXPECT_GE(s.relay.elapsed - s.relay.last_switch, 3 * expected);
    EXPECT_LE(s.relay.elapsed, 2 * 4 * expected);  // not the time limit's hour
    EXPECT_NE(std::string(RelayEndText(s.relay.end)).find("u0"), std::string::npos);
  }
  // A relay that cycles is never stopped by it, however slow the start.
  *owned = ControllerState{};
  SetUp();
  ASSERT_EQ(StartRelay(s, set), "");
  Ticks(200000);
  EXPECT_EQ(s.relay.end, RelayEnd::Converged);
}

TEST_F(RelayLoop, OutputStaysWithinTheRangeAndIntegrationIsHeld) {
  set.u0 = 4.8;  // u0 + d beyond 5 V: the high level is 5 V
  SetRef(s, 4.6);
  s.I_state = 0.7;
  ASSERT_EQ(StartRelay(s, set), "");
  double lo = 10, hi = -10;
  for (int k = 0; k < 2000 && s.relay.running; ++k) {
    SampleTick(s, board);
    if (!s.relay.running) break;
    lo = std::min(lo, s.u);
    hi = std::max(hi, s.u);
    ASSERT_DOUBLE_EQ(s.I_state, 0.7);
  }
  EXPECT_DOUBLE_EQ(hi, 5);
  EXPECT_DOUBLE_EQ(lo, 4.3);
}

TEST_F(RelayLoop, ReturnsToPidControlWithoutABump) {
  SetK(s, 1);
  SetTi(s, 3);
  ASSERT_EQ(StartRelay(s, set), "");
  Ticks(100000);
  ASSERT_EQ(s.relay.end, RelayEnd::Converged);
  const double last = s.u;
  SampleTick(s, board);
  // One sample of PID control moves u by its P and D parts' change only.
  EXPECT_NEAR(s.u, last, 0.05 * set.d);

  // Manual mode takes the relay's last output as its value.
  ASSERT_EQ(StartRelay(s, set), "");
  Ticks(150);
  const double before = s.u;
  SetManual(s, true);
  SampleTick(s, board);
  EXPECT_EQ(s.relay.end, RelayEnd::Manual);
  EXPECT_DOUBLE_EQ(s.u, before);
}

TEST_F(RelayLoop, RefusesSettingsThatCannotMakeACycle) {
  constexpr double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    double d, eps, u0;
    int32_t cycles;
    double time;
    const char* says;
  };
  const Case cases[] = {
      {0, 0, 2, 20, 100, "amplitude d"},   {-1, 0, 2, 20, 100, "amplitude d"},
      {nan, 0, 2, 20, 100, "amplitude d"}, {0.5, -0.1, 2, 20, 100, "hysteresis"},
      {0.5, 0, -0.5, 20, 100, "0-5 V"},    {0.5, 0, 5.5, 20, 100, "0-5 V"},
      {1, 0, -1, 20, 100, "0-5 V"},        {0.5, 0, nan, 20, 100, "bias"},
      {0.5, 0, 2, 2, 100, "cycles"},       {0.5, 0, 2, 101, 100, "cycles"},
      {0.5, 0, 2, 20, 0, "time limit"},
  };
  SetManual(s, true);
  for (const Case& c : cases) {
    RelaySettings r{c.d, c.eps, c.u0, c.cycles, c.time};
    const std::string why = StartRelay(s, r);
    EXPECT_NE(why.find(c.says), std::string::npos) << why;
    EXPECT_FALSE(s.relay.running);
    EXPECT_TRUE(s.Manual);
  }
  // Levels partly outside the range are limited, not refused.
  EXPECT_EQ(RelayRefusal({1, 0, 4.5, 20, 100}), "");
  EXPECT_EQ(RelayRefusal({1, 0, -0.5, 20, 100}), "");
}

}  // namespace

namespace {

// A settled noisy loop gives the relay its hysteresis and bias before the
// first switch; a loop that does not settle gets no switch at all; manual
// mode in force at the start goes on while the relay watches.
TEST_F(RelayLoop, WatchesForASettledStretchBeforeItSwitches) {
  struct Case {
    const char* what;
    double sigma;
    bool autoref;  // a square-wave reference: y never settles
    bool manual;   // manual mode at the start, u_man 2
    RelayEnd end;
  } const cases[] = {
      {"noisy, PID", 0.12, false, false, RelayEnd::Converged},
      {"noise-free, manual", 0, false, true, RelayEnd::Converged},
      {"square-wave reference", 0, true, false, RelayEnd::NotSettled},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    *owned = ControllerState{};
    SetUp();
    SetK(s, 1);
    SetTi(s, 3);
    SetSigma(s, c.sigma);
    if (c.autoref) SetAutoRef(s, true, 1.5, 2.5, 10);
    if (c.manual) {
      SetManual(s, true);
      SetUMan(s, 2);
    }
    for (int k = 0; k < 1000; ++k) SampleTick(s, board);
    set.measure_eps = set.measure_u0 = true;
    set.eps = 7;  // neither is used: both are measured
    set.u0 = 4;
    ASSERT_EQ(StartRelay(s, set), "");
    // One expected period, 2 (tau + T1 + T2) = 7 s, of 0.05 s ticks.
    EXPECT_EQ(s.relay.stretch, 140);
    std::vector<double> u, y;
    const double I_before = s.I_state;
    while (s.relay.running && s.relay.watching) {
      SampleTick(s, board);
      u.push_back(s.u);
      y.push_back(s.y_f);
      // The controller in force drives the output while the relay watches;
      // the relay's first tick ends manual mode.
      EXPECT_EQ(s.Manual, c.manual && s.relay.watching);
    }
    if (!c.manual) {
      EXPECT_NE(s.I_state, I_before);
    }
    if (c.end == RelayEnd::NotSettled) {
      EXPECT_FALSE(s.relay.running);
      EXPECT_EQ(s.relay.switches, 0);
      EXPECT_NEAR(s.relay.watched, 20 * 140 * 0.05, 0.06);
      EXPECT_FALSE(s.relay.before.settled);
      EXPECT_NE(std::string(RelayEndText(s.relay.end)).find("did not settle"), std::string::npos);
    } else {
      // The last stretch of the watch gave the relay its settings: y_f as
      // seen here; the output of its last tick is already the relay's, so
      // the mean output is checked over the ticks before.
      ASSERT_GE(y.size(), 140u);
      const SettledStretch st =
          MeasureSettled(std::span<const double>(u).last(140), std::span<const double>(y).last(140));
      EXPECT_NEAR(s.relay.set.eps, 3 * st.y_deviation, 1e-5);
      EXPECT_TRUE(s.relay.before.settled);
      double mean_u = 0;
      for (size_t i = u.size() - 140; i + 1 < u.size(); ++i) mean_u += u[i] / 139;
      EXPECT_NEAR(s.relay.set.u0, mean_u, 1e-3);
      if (c.manual) {
        EXPECT_NEAR(s.relay.set.u0, 2, 1e-6);
      }
      // The noise's standard deviation is sigma/12.
      EXPECT_NEAR(s.relay.before.y_deviation, c.sigma / 12, 0.15 * c.sigma / 12 + 1e-6);
      Ticks(200000);
    }
    EXPECT_EQ(s.relay.end, c.end);
  }
}

}  // namespace

namespace {

// The relay driven by made-up cycles: each of `periods` ticks, the error
// crossing the hysteresis at its start and middle, and y_f a fundamental
// with a third harmonic whose size the cycle gives (the noise a fast,
// small cycle carries there).
struct MadeCycle {
  int32_t period;
  double third = 0.2;
};

RelayState DriveCycles(const std::vector<MadeCycle>& cycles, int32_t max_cycles) {
  auto owned = std::make_unique<ControllerState>();
  ControllerState& s = *owned;
  s.h = 0.01;
  RelaySettings set;
  set.d = 0.5;
  set.eps = 0.01;
  set.u0 = 2;
  set.max_cycles = max_cycles;
  set.max_time = 1e6;
  EXPECT_EQ(StartRelay(s, set), "");
  for (size_t k = 0; s.relay.running; k = (k + 1) % cycles.size()) {
    const MadeCycle& c = cycles[k];
    for (int32_t i = 0; i < c.period && s.relay.running; ++i) {
      const double x = 2 * std::numbers::pi * i / c.period;
      s.y_f = std::sin(x) + c.third * std::sin(3 * x);
      const double e = i == 0 ? 1 : i == c.period / 2 ? -1 : 0;
      RelayStep(s, e);
      s.t += s.h;
    }
  }
  return s.relay;
}

// Cycles that scatter about a steady one converge within their scatter; a
// cycle that keeps growing does not. Converged, the relay runs on while the
// third harmonic scatters, up to the largest number of cycles.
TEST(RelayConvergence, ComparesTheCyclesWithinTheirScatter) {
  struct Case {
    const char* what;
    std::vector<MadeCycle> cycles;  // repeated
    RelayEnd end;
    int32_t cycles_at_end;  // 0: any
  };
  const Case cases[] = {
      {"steady: two after the first converged", {{100}}, RelayEnd::Converged, 4},
      {"periods scatter by 10 %", {{100}, {110}, {95}, {105}}, RelayEnd::Converged, 0},
      {"third harmonic scatters", {{100, 0.1}, {100, 0.3}, {100, 0.2}}, RelayEnd::Converged, 20},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const RelayState r = DriveCycles(c.cycles, 20);
    EXPECT_EQ(r.end, c.end);
    if (c.cycles_at_end > 0) {
      EXPECT_EQ(r.n_cycles, c.cycles_at_end);
    }
  }
  // A cycle whose period grows 4 % a cycle never settles.
  std::vector<MadeCycle> growing;
  for (int32_t i = 0; i < 40; ++i) {
    growing.push_back({static_cast<int32_t>(std::lround(100 * std::pow(1.04, i)))});
  }
  EXPECT_EQ(DriveCycles(growing, 20).end, RelayEnd::MaxCycles);
}

}  // namespace
