// The sample tick: PID law, filters, anti-windup, limiter, manual override,
// pulse-width generator, board traffic and the order of the hooks.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "engine/EngineStartup.h"
#include "engine/ProcessModel.h"
#include "engine/SampleTick.h"
#include "engine/SettingRules.h"

using namespace pidlab;

namespace {

// Hands out fixed inputs and keeps every output count.
class FakeBoard : public Board {
 public:
  // Every ReadInputs call hands back this same struct, so a test sets its fields directly before
  // ticking.
  BoardInputs inputs;
  // Counts the reads, so a test can tell whether the tick touched the board at all.
  int reads = 0;
  // Each output count in the order written; tests look at back() or at the size.
  std::vector<int32_t> writes;
  int32_t OpenBoard(OpenMode) override { return 0; }
  BoardInputs ReadInputs() override {
    ++reads;
    return inputs;
  }
  void WriteOutput(int32_t count) override { writes.push_back(count); }
};

// Fixture: a fresh state started on the fake board before each test; the defaults the tests lean
// on are h 0.1 (ten ticks reach t 1.0), K 2 (u_P = 2 e), Ti 2, Td 0.5 and N 10 (Tf 0.05).
class Tick : public ::testing::Test {
 protected:
  // The state lives on the heap and s refers to it for the fixture's whole life.
  std::unique_ptr<ControllerState> owned = std::make_unique<ControllerState>();
  ControllerState& s = *owned;
  FakeBoard board;

  void SetUp() override { StartEngine(s, board, 1u); }

  // A loop whose regulator output is exactly `load`: no gain, no feed-forward.
  void OutputIsLoad(double v) {
    // With K 0 the regulator's parts add nothing, so the limiter sees load alone: the tests set v
    // straight through SetLoad.
    SetK(s, 0);
    SetLoad(s, v);
  }
  // Measurement y with the filters already settled, reference r, so e = r - y.
  void SteadyError(double r, double y) {
    // Measurement filter and derivative filter start where y is, so u_D is zero and e equals r - y
    // from the first tick on.
    board.inputs.y_meas = y;
    s.y_f = y;
    s.y_d = s.y_d_prev = y;
    // ref_f equal to ref keeps the reference filter from moving during the tick.
    s.ref = s.ref_f = r;
  }
};

// The limit values 0 and 5 themselves pass and leave sat false; only v outside the range is cut
// and sets sat, e.g. 5.2 becomes 5.
TEST_F(Tick, LimiterIsInclusive) {
  struct Case {
    double v, u;
    bool sat;
  } const cases[] = {{-0.3, 0, true}, {5.2, 5, true}, {5, 5, false}, {0, 0, false}, {2.5, 2.5, false}};
  // The cases share one state; with K 0 each tick's u depends on load alone, so earlier cases
  // leave nothing behind.
  for (const Case& c : cases) {
    OutputIsLoad(c.v);
    SampleTick(s, board);
    EXPECT_EQ(s.u, c.u) << c.v;
    EXPECT_EQ(s.sat, c.sat) << c.v;
  }
}

// Manual mode bypasses the limiter on u, while sat still reports the limiter's verdict on the
// regulator's v of 6.
TEST_F(Tick, ManualOutputIsNotLimitedAndCountPassesUnchanged) {
  OutputIsLoad(6);
  SetManual(s, true);
  SetUMan(s, 7);
  SampleTick(s, board);
  EXPECT_EQ(s.u, 7);
  EXPECT_TRUE(s.sat);  // still tells what the limiter did with v
  ASSERT_FALSE(board.writes.empty());
  EXPECT_EQ(board.writes.back(), 357);  // trunc(7 * 255 / 5)
}

// First tick without simulation: exactly one read, one write of 127 for 2.5 V, and x and xad4 take
// the board's values.
TEST_F(Tick, BoardIsReadAndWrittenOnlyWithoutSimulation) {
  board.inputs = {2.5, 1.5, 3, 4, 5, true};
  OutputIsLoad(2.5);
  SampleTick(s, board);
  EXPECT_EQ(board.reads, 1);
  ASSERT_EQ(board.writes.size(), 1u);
  EXPECT_EQ(board.writes[0], 127);
  EXPECT_EQ(s.x, 1.5);
  EXPECT_EQ(s.xad4, 4);

  board.inputs.has_extra_inputs = false;  // a two-input board leaves 3..5 alone
  board.inputs.xad4 = 0;
  SampleTick(s, board);
  EXPECT_EQ(s.xad4, 4);

  // Simulation with the current process entries leaves the model unchanged; from here the read and
  // write counts must stay put.
  SetSimulation(s, true, CurrentProcessEntries(s));
  const double u_out = s.u_out;
  SampleTick(s, board);
  EXPECT_EQ(board.reads, 2);
  EXPECT_EQ(board.writes.size(), 2u);
  EXPECT_EQ(s.u_out, u_out);  // the output filter rests while simulating
}

// Each case starts a fresh state, so the pulse pattern begins at the same phase; u 2.5 is half of
// 5 V, giving 10 high ticks in 20, and u 1 a fifth, giving 4.
TEST_F(Tick, PulseWidthDuty) {
  struct Case {
    double u;
    int d_pwm;
    const char* pattern;  // u_pwm over one period: 1 = 5 V
  } const cases[] = {
      {2.5, 20, "11111111110000000000"},
      {5, 20, "11111111111111111111"},
      {0, 20, "00000000000000000000"},
      {1, 1, "11110000000000000000"},
  };
  // u_pwm is only ever 0 or 5 here, recorded as '0' or '1'.
  for (const Case& c : cases) {
    auto fresh = std::make_unique<ControllerState>();
    StartEngine(*fresh, board, 1u);
    SetK(*fresh, 0);
    SetLoad(*fresh, c.u);
    SetDpwm(*fresh, c.d_pwm);
    std::string seen;
    for (int i = 0; i < 20; ++i) {
      SampleTick(*fresh, board);
      seen += fresh->u_pwm == 5 ? '1' : '0';
    }
    EXPECT_EQ(seen, c.pattern) << "u " << c.u << " d_pwm " << c.d_pwm;
  }
}

// The load switches from 5 to 0 after ten ticks and u_pwm follows on the very next tick, so with
// divider 1 the duty comes from the output of each tick.
TEST_F(Tick, PulseWidthDutyFollowsTheOutputAtEveryPhaseWithDivider1) {
  SetK(s, 0);
  std::string seen;
  for (int i = 0; i < 20; ++i) {
    SetLoad(s, i < 10 ? 5 : 0);
    SampleTick(s, board);
    seen += s.u_pwm == 5 ? '1' : '0';
  }
  EXPECT_EQ(seen, "11111111110000000000");
}

// With PWM on, only the pulse levels reach the board: 0 for 0 V and 255 for 5 V.
TEST_F(Tick, PulseWidthOutputGoesToTheBoardAsFullCounts) {
  OutputIsLoad(2.5);
  s.PWM = true;
  for (int i = 0; i < 20; ++i) SampleTick(s, board);
  for (int32_t count : board.writes) EXPECT_TRUE(count == 0 || count == 255) << count;
}

// Each case gets a fresh state; with h 0.1 plain integration adds e h, so e 0.1 gives 0.01, and
// the previous tick is made to look cut from 6 to 5.
TEST_F(Tick, AntiWindupMethods) {
  struct Case {
    const char* name;
    bool aw;
    int mode;
    bool sat_before;
    double e;
    double dI;  // expected change of I_state with h = 0.1
  } const cases[] = {
      {"off integrates", false, 1, true, 0.1, 0.01},
      {"0 unsaturated", true, 0, false, 0.1, 0.01},
      {"0 error back into range", true, 0, true, -0.1, -0.01},
      {"0 error further out", true, 0, true, 0.1, 0},
      {"1 stops while limited", true, 1, true, -0.1, 0},
      {"1 integrates unlimited", true, 1, false, 0.1, 0.01},
      // e h - (u_reg + load - u) (h/To) (Ti/K) = 0.01 - 1 * 1 * 1
      {"2 tracks", true, 2, true, 0.1, 0.01 - 1},
      {"other no integration", true, 3, false, 0.1, 0},
  };
  // In mode 0 a positive error would push an already high output further out, so it is held; a
  // negative one is let through.
  for (const Case& c : cases) {
    auto fresh = std::make_unique<ControllerState>();
    ControllerState& st = *fresh;
    StartEngine(st, board, 1u);
    board.inputs.y_meas = 1;
    st.y_f = 1;
    st.ref = st.ref_f = 1 + c.e;
    st.AW = c.aw;
    st.AW_mode = c.mode;
    st.sat = c.sat_before;
    st.u_reg = 6;  // previous tick: cut from 6 to 5
    st.u = 5;
    SampleTick(st, board);
    EXPECT_NEAR(st.I_state, c.dI, 1e-12) << c.name;
  }
}

// At K 0 the tracking term is dropped and I_state gains only e h = 0.01, staying finite.
TEST_F(Tick, TrackingWithZeroGainStaysFinite) {
  SteadyError(1.1, 1);
  SetK(s, 0);
  s.AW_mode = 2;
  s.sat = true;
  s.u_reg = 6;
  s.u = 5;
  SampleTick(s, board);
  EXPECT_NEAR(s.I_state, 0.01, 1e-12);
}

// I_state is written again after each setter, so the check covers the tick alone, whatever the
// setter did.
TEST_F(Tick, IntegralFrozenWhenOffOrManual) {
  SteadyError(2, 1);
  s.I_state = 0.7;
  SetIntegration(s, false);
  s.I_state = 0.7;
  SampleTick(s, board);
  EXPECT_EQ(s.I_state, 0.7);
  SetIntegration(s, true);
  s.I_state = 0.7;
  SetManual(s, true);
  SampleTick(s, board);
  EXPECT_EQ(s.I_state, 0.7);
}

// e is 0.5: u_P = 2 * 0.5, u_I = K (I_state + e h) / Ti = 0.45, and u_ff = kr ref - k2 x = 1 -
// 0.25.
TEST_F(Tick, PartsOfTheLaw) {
  SteadyError(2, 1.5);
  s.I_state = 0.4;
  s.kr = 0.5;
  s.k2 = 1;
  board.inputs.x = 0.25;
  SampleTick(s, board);
  EXPECT_NEAR(s.u_P, 2 * 0.5, 1e-12);
  EXPECT_NEAR(s.u_I, 2 * (0.4 + 0.5 * 0.1) / 2, 1e-12);
  EXPECT_NEAR(s.u_D, 0, 1e-12);  // measurement did not move
  EXPECT_NEAR(s.u_ff, 0.5 * 2 - 0.25, 1e-12);
  EXPECT_NEAR(s.u_reg, s.u_P + s.u_I + s.u_D + s.u_ff, 1e-12);
  // Tf is Td / N, 0.5 / 10.
  EXPECT_EQ(s.Tf, 0.05);
}

TEST_F(Tick, DerivativeActsOnTheFilteredMeasurement) {
  // Td 0.5, N 10: a_d = exp(-0.1/0.0501); the step from 0 of the first tick shows.
  board.inputs.y_meas = 1;
  SampleTick(s, board);
  // The derivative filter's time constant is Tf plus 0.1 ms; the measurement filter's 0.1 ms makes
  // y_f after one tick practically 1.
  const double a_d = std::exp(-0.1 / (0.0001 + 0.05));
  const double a_y = std::exp(-0.1 / 0.0001);
  const double y_f = (1 - a_y) * 1;
  EXPECT_NEAR(s.y_d, (1 - a_d) * y_f, 1e-12);
  // D acts on the change of y_d over h, starting from y_d_prev 0, scaled by -K Td.
  EXPECT_NEAR(s.u_D, -2 * 0.5 * s.y_d / 0.1, 1e-9);
  // y_d_prev takes this tick's y_d, so the next tick's difference starts from it.
  EXPECT_EQ(s.y_d_prev, s.y_d);

  // Td 0 makes the D part exactly zero, not merely small.
  SetTd(s, 0);
  SampleTick(s, board);
  EXPECT_EQ(s.u_D, 0);
}

TEST_F(Tick, ReferencePrefilter) {
  // Tref = Tnum: the lead cancels the lag, r_w = ref at once.
  SetTref(s, 2, 2);
  s.ref = 1;
  board.inputs.y_meas = 0;
  TickValues seen;
  // r_w is not a state field; this hook copies the TickValues the chart sees, so the test can read
  // it.
  struct Keep : TickHooks {
    TickValues* out;
    void DrawChartStep(ControllerState&, const TickValues& tv) override { *out = tv; }
  } keep;
  keep.out = &seen;
  SampleTick(s, board, keep);
  EXPECT_DOUBLE_EQ(seen.r_w, 1);

  // Tref = 0: r_w is ref_f, which follows ref with 1 ms.
  SetTref(s, 0, 0);
  s.ref_f = 0;
  SampleTick(s, board, keep);
  EXPECT_EQ(seen.r_w, s.ref_f);
  // A 1 ms filter over h 0.1 leaves ref_f short of 1 by about exp(-100), far below 1e-40.
  EXPECT_NEAR(seen.r_w, 1, 1e-40);
}

// h 0.5 and a 30 s period: the phase comes from t before the tick, the first 15 s give the low
// level 1 and the next 15 s the high level 3; the start value 0.1 is replaced at t 0.
TEST_F(Tick, AutomaticReferenceSquareWave) {
  SetH(s, 0.5);
  SetAutoRef(s, true, 1, 3, 30);
  s.ref = 0.1;
  for (int i = 0; i < 130; ++i) {
    const double t = s.t;
    SampleTick(s, board);
    const int phase = static_cast<int>(t) % 30;
    EXPECT_EQ(s.ref, phase < 15 ? 1 : 3) << "t " << t;
  }
}

// Periods 0 and 1 never switch, so ref holds the high level 3 on every tick.
TEST_F(Tick, AutomaticReferenceWithShortPeriodStaysHigh) {
  for (double period : {0.0, 1.0}) {
    SetAutoRef(s, true, 1, 3, period);
    for (int i = 0; i < 25; ++i) {
      SampleTick(s, board);
      EXPECT_EQ(s.ref, 3) << period;
    }
  }
}

TEST_F(Tick, AutomaticReferenceWaitsForTheNextWholeSecond) {
  SetH(s, 0.25);
  for (int i = 0; i < 5; ++i) SampleTick(s, board);  // t = 1.25
  s.ref = 0.7;
  SetAutoRef(s, true, 1, 3, 30);
  // Ticks starting at 1.25, 1.5 and 1.75 are not on a whole second, so ref keeps 0.7.
  for (int i = 0; i < 3; ++i) {
    SampleTick(s, board);
    EXPECT_EQ(s.ref, 0.7);
  }
  SampleTick(s, board);   // t = 2
  EXPECT_EQ(s.ref, 0.7);  // 2 mod 30 is neither 0 nor 15
}

// Records each hook's name with the t it saw, and the t_whole handed to the variable list.
class RecordingHooks : public TickHooks {
 public:
  std::vector<std::string> calls;
  std::vector<double> t_seen;
  void Note(const char* name, const ControllerState& s) {
    calls.push_back(name);
    t_seen.push_back(s.t);
  }
  void ShowMeasurement(ControllerState& s, const TickValues&) override { Note("y", s); }
  void ReferenceBarStep(ControllerState& s, const TickValues&) override { Note("refbar", s); }
  void ShowControl(ControllerState& s, const TickValues&) override { Note("u", s); }
  void IndicatorStep(ControllerState& s, const TickValues&) override { Note("indicator", s); }
  void WriteLogLine(ControllerState& s, const TickValues&) override { Note("log", s); }
  void StepTestCapture(ControllerState& s, const TickValues&) override { Note("steptest", s); }
  void DrawChartStep(ControllerState& s, const TickValues&) override { Note("chart", s); }
  void UpdateVarList(ControllerState& s, const TickValues& tv) override {
    Note("varlist", s);
    t_whole = tv.t_whole;
  }
  int t_whole = -1;
};

// With every mode off, five hooks run; AutoRef, logging and st_running add refbar, log and
// steptest at fixed places.
TEST_F(Tick, HooksRunInOrderAndOnlyWhenTheirModeIsOn) {
  RecordingHooks hooks;
  SampleTick(s, board, hooks);
  EXPECT_EQ(hooks.calls, (std::vector<std::string>{"y", "u", "indicator", "chart", "varlist"}));

  hooks.calls.clear();
  hooks.t_seen.clear();
  s.AutoRef = true;
  s.logging = true;
  s.st_running = true;
  SampleTick(s, board, hooks);
  EXPECT_EQ(hooks.calls, (std::vector<std::string>{"y", "refbar", "u", "indicator", "log", "steptest",
                                                   "chart", "varlist"}));
  // Everything but the variable list sees the time of this sample.
  for (size_t i = 0; i + 1 < hooks.t_seen.size(); ++i) EXPECT_DOUBLE_EQ(hooks.t_seen[i], 0.1);
  // The variable list runs after t has advanced: this second tick moves t from 0.1 to 0.2.
  EXPECT_DOUBLE_EQ(hooks.t_seen.back(), 0.2);
  EXPECT_EQ(hooks.t_whole, 0);
}

// Ten ticks of h 0.1 reach t 1.0 within 1e-12, and at the tick's end y_prev and z_sel_prev take
// the tick's y_f and ref.
TEST_F(Tick, TimeAdvancesByExactlyH) {
  for (int i = 0; i < 10; ++i) SampleTick(s, board);
  EXPECT_NEAR(s.t, 1.0, 1e-12);
  EXPECT_NEAR(s.t_plot, 1.0, 1e-12);
  EXPECT_EQ(s.y_prev, s.y_f);
  EXPECT_EQ(s.z_sel_prev, s.ref);
}

TEST(OutputCountTest, TruncatesTowardZeroAndHoldsTheInt32Ends) {
  constexpr int32_t kInt32Max = std::numeric_limits<int32_t>::max();
  constexpr int32_t kInt32Min = std::numeric_limits<int32_t>::min();
  constexpr double kInf = std::numeric_limits<double>::infinity();
  // The table pins 255 counts to 5 V, truncated toward zero, held at the int32 ends beyond their
  // range, with NaN giving 0.
  const struct {
    double volts;
    int32_t count;
  } cases[] = {
      {0.0, 0},
      {5.0, 255},   // full scale, and the upper pulse-width level
      {2.5, 127},   // 127.5 truncated
      {4.99, 254},  // 254.49 truncated, not rounded
      {1.0, 51},
      {0.01, 0},                     // 0.51
      {-0.01, 0},                    // -0.51: toward zero, not down to -1
      {0.058823529411764698, 3},     // a hair below 3/51 V: volts * 51 would give 2
      {7.0, 357},                    // manual mode beyond 5 V, passed on
      {-1.0, -51},                   // manual mode below 0 V, passed on
      {42107522.5, kInt32Max},       // 2147483647.5: the largest count
      {-42107522.5, kInt32Min + 1},  // -2147483647.5: in range, not held
      {1e12, kInt32Max},
      {-1e12, kInt32Min},
      {kInf, kInt32Max},
      {-kInf, kInt32Min},
      {std::nan(""), 0},
  };
  for (const auto& c : cases) EXPECT_EQ(OutputCount(c.volts), c.count) << "volts " << c.volts;
}

// Values that a parameter file stores as read, or extreme entries, must never
// bring a division by zero or a NaN/infinity into the loop state.
TEST(TickRobustness, StateStaysFiniteWhateverTheParameters) {
  // A fixed seed makes a failing round repeat.
  std::mt19937 rng(42);
  // Zero of both signs, tiny, huge and negative values: the cases that break divisions and
  // exponentials.
  const double pool[] = {0, -0.0, -1, 1e-300, -1e-300, 1e308, -1e308, 0.001, 5, -5, 1e-9};
  auto pick = [&] { return pool[rng() % std::size(pool)]; };
  FakeBoard board;
  for (int round = 0; round < 200; ++round) {
    auto owned = std::make_unique<ControllerState>();
    ControllerState& s = *owned;
    StartEngine(s, board, round);
    SetSimulation(s, round % 2 == 0, CurrentProcessEntries(s));
    // Direct writes: what a parameter file can leave behind.
    s.K = pick();
    s.Ti = pick();
    s.Td = pick();
    s.N = pick();
    s.To = pick();
    s.Ty = pick();
    s.Tu = pick();
    s.Tref = pick();
    s.Tnum = pick();
    s.kr = pick();
    s.k2 = pick();
    s.load = pick();
    s.ref = pick();
    s.km = pick();
    s.T1 = pick();
    s.T2 = pick();
    s.sigma = pick();
    // Only non-negative dead time and sample period are written.
    s.tau = std::fabs(pick());
    s.h = std::fabs(pick());
    // d_pwm and N_pwm range over -1, 0 and 1; AW_mode 3 is the mode with no integration.
    s.d_pwm = static_cast<int32_t>(rng() % 3) - 1;
    s.N_pwm = static_cast<int32_t>(rng() % 3) - 1;
    s.AW_mode = static_cast<int32_t>(rng() % 4);
    s.Manual = rng() % 4 == 0;
    s.u_man = pick();
    s.PWM = rng() % 2;
    board.inputs.y_meas = pick();
    board.inputs.x = pick();
    // The dead-time split and the simulation coefficients are computed again from the written
    // values before the first tick.
    SplitDeadTime(s);
    Discretise(s);
    for (int i = 0; i < 50; ++i) SampleTick(s, board);
    // Derived coefficients are checked too, not just the signals.
    const double values[] = {s.y_f,   s.ref_f, s.y_d, s.I_state, s.u_P,     s.u_I,     s.u_D,
                             s.u_ff,  s.u_reg, s.u,   s.u_out,   s.u_pwm,   s.x,       s.sim_x1,
                             s.sim_y, s.t,     s.Tf,  s.sim_e1,  s.sim_phi, s.sim_g0y, s.sim_g1y};
    for (size_t k = 0; k < std::size(values); ++k)
      ASSERT_TRUE(std::isfinite(values[k])) << "round " << round << " value " << k;
  }
}

}  // namespace
