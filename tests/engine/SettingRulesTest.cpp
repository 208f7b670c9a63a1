// Setting rules, mode switches and commands on the controller state.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "engine/EngineStartup.h"
#include "engine/ProcessModel.h"
#include "engine/SettingRules.h"

using namespace pidlab;

namespace {

// Each test gets its own heap-allocated ControllerState holding the start values, so no test sees
// another's changes; s only aliases it so that the checks read as s.K.
class Rules : public ::testing::Test {
 protected:
  std::unique_ptr<ControllerState> owned = std::make_unique<ControllerState>();
  ControllerState& s = *owned;
  // The integral term's share of the output, K * I_state / Ti; with the start values K 2, Ti 2 and
  // I_state 1 it is 2 * 1 / 2 = 1.
  double IntegralPart() const { return s.K * s.I_state / s.Ti; }
};

// Later tests rely on these defaults, such as h 0.1 as the lower bound for To and K 2, Ti 2 in the
// integral rescaling.
TEST_F(Rules, StartValues) {
  EXPECT_EQ(s.K, 2);
  EXPECT_EQ(s.Ti, 2);
  EXPECT_EQ(s.Td, 0.5);
  EXPECT_EQ(s.N, 10);
  EXPECT_EQ(s.h, 0.1);
  EXPECT_EQ(s.To, 0.1);
  EXPECT_TRUE(s.AW);
  EXPECT_TRUE(s.Integration);
  EXPECT_EQ(s.AW_mode, 0);
  EXPECT_FALSE(s.Manual);
  EXPECT_FALSE(s.Simulation);
  EXPECT_EQ(s.N_pwm, 20);
  EXPECT_EQ(s.d_pwm, 1);
  EXPECT_EQ(s.ref, 0.1);
  EXPECT_EQ(s.ref_per, 30);
  EXPECT_EQ(s.T2, 2);
  EXPECT_EQ(s.u_hist.size(), 10000u);
  EXPECT_EQ(s.t_scale, 3);
  EXPECT_EQ(s.z_sel_prev, 2.5);
  // x_sel and z_sel are pointers to members, so they name a field of any ControllerState and not a
  // field of this object.
  EXPECT_EQ(s.x_sel, &ControllerState::x);
  EXPECT_EQ(s.z_sel, &ControllerState::ref);
  // Colours are packed with red in the low byte.
  EXPECT_EQ(s.y_color, 0xFF7700u);
  EXPECT_EQ(s.window_color, 0xFEDABEu);
  EXPECT_EQ(s.step, 1.0);
  EXPECT_EQ(s.lev2, 0.8);
}

// SetK rescales I_state by old K / new K, so 1 becomes 0.5 and the part is 4 * 0.5 / 2 = 1; SetTi
// rescales by new Ti / old Ti, so 0.5 becomes 1.0 and the part is 4 * 1 / 4 = 1.
TEST_F(Rules, GainAndIntegralTimeKeepTheIntegralPart) {
  s.I_state = 1;  // K 2, Ti 2: integral part 1
  SetK(s, 4);
  EXPECT_DOUBLE_EQ(s.I_state, 0.5);
  SetTi(s, 4);
  EXPECT_DOUBLE_EQ(s.I_state, 1.0);
  EXPECT_DOUBLE_EQ(IntegralPart(), 1.0);

  // A zero Ti is stored as 1e8, and I_state is rescaled to match, so K * I_state / Ti still comes
  // out at 1.
  SetTi(s, 0);  // integral practically off, part unchanged
  EXPECT_EQ(s.Ti, 1e8);
  EXPECT_DOUBLE_EQ(IntegralPart(), 1.0);
}

// A zero or negative gain is stored as entered, but I_state is not rescaled.
TEST_F(Rules, NonPositiveGainLeavesTheIntegral) {
  s.I_state = 1;
  SetK(s, 0);
  EXPECT_EQ(s.K, 0);
  EXPECT_EQ(s.I_state, 1);
  SetK(s, -3);
  EXPECT_EQ(s.K, -3);
  EXPECT_EQ(s.I_state, 1);
  SetK(s, 0);
  // With K at 0 the integral part was 0, so rescaling to the new gain keeps it at 0 by clearing
  // I_state.
  SetK(s, 2);  // from K = 0 the integral part was 0 and stays 0
  EXPECT_EQ(s.I_state, 0);
}

// Each row runs one setter on a fresh state and reads the field back; Td, Ty and tau are raised to
// at least 0; N, h, T1 and T2 to at least 0.001; To to at least h; km, sigma, k2, load and ref are
// stored as entered.
TEST_F(Rules, ClampedParameters) {
  struct Case {
    const char* name;
    void (*rule)(ControllerState&, double);
    double ControllerState::*field;
    double entered, stored;
  };
  const Case cases[] = {
      {"Td -1", SetTd, &ControllerState::Td, -1, 0},
      {"Td 0", SetTd, &ControllerState::Td, 0, 0},
      {"N 0", SetN, &ControllerState::N, 0, 0.001},
      {"N 0.001", SetN, &ControllerState::N, 0.001, 0.001},
      {"h 0", SetH, &ControllerState::h, 0, 0.001},
      {"h 0.0005", SetH, &ControllerState::h, 0.0005, 0.001},
      {"To below h", SetTo, &ControllerState::To, 0.01, 0.1},
      {"To 3", SetTo, &ControllerState::To, 3, 3},
      {"Ty -2", SetTy, &ControllerState::Ty, -2, 0},
      {"Tu 0.5", SetTu, &ControllerState::Tu, 0.5, 0.5},
      {"T1 0", SetT1, &ControllerState::T1, 0, 0.001},
      {"T2 -5", SetT2, &ControllerState::T2, -5, 0.001},
      {"tau -1", SetTau, &ControllerState::tau, -1, 0},
      {"km -2", SetKm, &ControllerState::km, -2, -2},
      {"sigma -1", SetSigma, &ControllerState::sigma, -1, -1},
      {"k2", SetK2, &ControllerState::k2, -0.5, -0.5},
      {"load", SetLoad, &ControllerState::load, 7, 7},
      {"ref", SetRef, &ControllerState::ref, -1, -1},
  };
  for (const Case& c : cases) {
    // A fresh state per row keeps To's bound at the default h of 0.1 and stops earlier rows from
    // leaking into later ones.
    ControllerState fresh;
    c.rule(fresh, c.entered);
    EXPECT_EQ(fresh.*c.field, c.stored) << c.name;
  }
}

// NaN and both infinities leave the old value in place rather than being clamped.
TEST_F(Rules, NonFiniteValuesAreIgnored) {
  SetK(s, NAN);
  SetTi(s, INFINITY);
  SetH(s, -INFINITY);
  SetRef(s, NAN);
  EXPECT_EQ(s.K, 2);
  EXPECT_EQ(s.Ti, 2);
  EXPECT_EQ(s.h, 0.1);
  EXPECT_EQ(s.ref, 0.1);
}

// SetTo raises 0.05 to h 0.1. At h 0.05, a tau of 0.25 is 5 whole samples; SetH 0.2 then raises To
// to 0.2 and splits the dead time again as 1 sample plus 0.05 s. SamplingIntervalMs truncates to
// whole milliseconds.
TEST_F(Rules, SamplingPeriodRaisesToAndSplitsTheDeadTime) {
  SetTo(s, 0.05);
  EXPECT_EQ(s.To, 0.1);  // To never below h
  SetH(s, 0.05);
  SetTo(s, 0.05);
  SetTau(s, 0.25);
  EXPECT_EQ(s.tau_d, 5);
  SetH(s, 0.2);
  EXPECT_EQ(s.To, 0.2);
  EXPECT_EQ(s.tau_d, 1);
  EXPECT_NEAR(s.tau_frac, 0.05, 1e-12);
  EXPECT_EQ(SamplingIntervalMs(s.h), 200);
  EXPECT_EQ(SamplingIntervalMs(0.0015), 1);  // truncated
  // The process model follows the new h.
  EXPECT_NEAR(s.sim_e1, std::exp(-0.2), 1e-15);
}

// tau_d is the whole number of samples in tau and tau_frac is the remainder; 0.3 / 0.1 must give
// exactly 3 with no remainder despite floating-point division, and 0.05 at h 0.1 is 0 samples plus
// 0.05.
TEST_F(Rules, SplitDeadTime) {
  struct Case {
    double tau, h;
    int tau_d;
    double tau_frac;
  } const cases[] = {
      {0.25, 0.1, 2, 0.05}, {0.3, 0.1, 3, 0}, {0, 0.1, 0, 0}, {0.05, 0.1, 0, 0.05}, {1.0, 0.001, 1000, 0},
  };
  for (const Case& c : cases) {
    ControllerState fresh;
    // h is set first because the split uses the h in force when tau is set.
    SetH(fresh, c.h);
    SetTau(fresh, c.tau);
    EXPECT_EQ(fresh.tau_d, c.tau_d) << c.tau << "/" << c.h;
    EXPECT_NEAR(fresh.tau_frac, c.tau_frac, 1e-12) << c.tau << "/" << c.h;
  }
}

// At h 0.001, a tau of 20 s is 20000 samples, beyond the 10000-entry u_hist, so the line grows to
// at least tau_d + 2. A huge tau caps tau_d at kMaxDeadTimeSamples.
TEST_F(Rules, LongDeadTimeGrowsTheLineAndVeryLongOneIsCut) {
  SetH(s, 0.001);
  SetTau(s, 20);  // 20000 samples: more than the line had at start
  EXPECT_EQ(s.tau_d, 20000);
  EXPECT_GE(s.u_hist.size(), 20002u);

  SetTau(s, 1e9);
  EXPECT_EQ(s.tau_d, kMaxDeadTimeSamples);
  EXPECT_GE(s.u_hist.size(), static_cast<size_t>(kMaxDeadTimeSamples) + 2);
  EXPECT_DOUBLE_EQ(UsedDeadTime(s), kMaxDeadTimeSamples * 0.001);
  EXPECT_EQ(s.tau, 1e9);  // the entered value is kept; UsedDeadTime tells what runs
}

// quant keeps only 3 through 24 and stores anything else as 0. d_pwm keeps its last positive value
// when 0 or -3 is entered, while N_pwm takes negatives as they are.
TEST_F(Rules, QuantAndPulseWidthSettings) {
  struct Case {
    int entered, stored;
  } const quant[] = {{1, 0}, {2, 0}, {25, 0}, {-3, 0}, {3, 3}, {24, 24}, {12, 12}};
  for (const Case& c : quant) {
    ControllerState fresh;
    SetQuant(fresh, c.entered);
    EXPECT_EQ(fresh.quant, c.stored) << c.entered;
  }
  SetQuant(s, 12);
  SetQuant(s, 0);
  EXPECT_EQ(s.quant, 0);

  SetDpwm(s, 4);
  SetDpwm(s, 0);
  SetDpwm(s, -3);
  EXPECT_EQ(s.d_pwm, 4);
  SetNpwm(s, -7);
  EXPECT_EQ(s.N_pwm, -7);
}

// A negative lead Tnum is stored as 0. A nonpositive filter time clears both Tref and Tnum, even
// when a valid lead is entered.
TEST_F(Rules, ReferenceFilterLeadOnlyWithAFilter) {
  SetTref(s, 2, 1.5);
  EXPECT_EQ(s.Tref, 2);
  EXPECT_EQ(s.Tnum, 1.5);
  SetTref(s, 2, -1);
  EXPECT_EQ(s.Tnum, 0);
  SetTref(s, 2, 1.5);
  SetTref(s, -1, 1.5);
  EXPECT_EQ(s.Tref, 0);
  EXPECT_EQ(s.Tnum, 0);
}

// Switching to manual copies the current u into u_man so the output does not jump. SetUMan works
// only in manual mode and clears sat. Leaving manual keeps u_man.
TEST_F(Rules, ManualIsBumpless) {
  s.u = 3.2;
  SetUMan(s, 4);  // ignored outside manual mode
  EXPECT_EQ(s.u_man, 0);
  SetManual(s, true);
  EXPECT_EQ(s.u_man, 3.2);
  s.sat = true;
  SetUMan(s, 4);
  EXPECT_EQ(s.u_man, 4);
  EXPECT_FALSE(s.sat);
  SetManual(s, false);
  EXPECT_FALSE(s.Manual);
  EXPECT_EQ(s.u_man, 4);
}

// The period is truncated to whole seconds and a negative one becomes 0, so 29.9 gives 29 and -3
// gives 0; both levels are stored as entered.
TEST_F(Rules, AutoRefTakesTheEnteredWave) {
  struct Case {
    double period;
    int stored;
  } const cases[] = {{0.05, 0}, {29.9, 29}, {45.9, 45}, {-3, 0}, {0.1, 0}, {1, 1}};
  for (const Case& c : cases) {
    ControllerState fresh;
    SetAutoRef(fresh, true, 0.5, 4, c.period);
    EXPECT_TRUE(fresh.AutoRef);
    EXPECT_EQ(fresh.ref_per, c.stored) << c.period;
    EXPECT_EQ(fresh.ref_low, 0.5);
    EXPECT_EQ(fresh.ref_high, 4);
  }
  SetAutoRef(s, false, 9, 9, 9);  // off changes nothing else
  EXPECT_EQ(s.ref_low, 1);
  EXPECT_EQ(s.ref_per, 30);
}

// The entries {2, 0, 3, 0.25} give km 2, T1 clamped to 0.001, tau_d 0.25 / 0.1 = 2 and sim_e2 =
// exp(-h / T2). Turning simulation off does not apply its entries.
TEST_F(Rules, SimulationOnAppliesTheProcessEntries) {
  SetSimulation(s, true, {2, 0, 3, 0.25});
  EXPECT_TRUE(s.Simulation);
  EXPECT_EQ(s.km, 2);
  EXPECT_EQ(s.T1, 0.001);
  EXPECT_EQ(s.tau_d, 2);
  EXPECT_NEAR(s.sim_e2, std::exp(-0.1 / 3), 1e-15);
  SetSimulation(s, false, {9, 9, 9, 9});
  EXPECT_FALSE(s.Simulation);
  EXPECT_EQ(s.km, 2);
}

// Turning integration off clears I_state, and turning it on keeps it. NextAWMethod steps through
// 0, 1, 2, 0, and a value outside that range is brought back into it.
TEST_F(Rules, IntegralCommands) {
  s.I_state = 3;
  SetIntegration(s, true);
  EXPECT_EQ(s.I_state, 3);
  SetIntegration(s, false);
  EXPECT_EQ(s.I_state, 0);
  s.I_state = 3;
  ResetIntegral(s);
  EXPECT_EQ(s.I_state, 0);

  for (int expected : {1, 2, 0, 1}) {
    NextAWMethod(s);
    EXPECT_EQ(s.AW_mode, expected);
  }
  s.AW_mode = 7;  // outside the cycle: comes back into it
  NextAWMethod(s);
  EXPECT_GE(s.AW_mode, 0);
  EXPECT_LT(s.AW_mode, 3);
}

// kr = (k2 * x + u) / y_f: (0 * 0.5 + 1) / 2 = 0.5, then (2 * 0.5 + 1) / 2 = 1.0. With y_f at 0,
// kr keeps its value but I_state is still cleared.
TEST_F(Rules, Calibrate) {
  s.y_f = 2;
  s.u = 1;
  s.k2 = 0;
  s.x = 0.5;
  s.I_state = 4;
  Calibrate(s);
  EXPECT_EQ(s.kr, 0.5);
  EXPECT_EQ(s.I_state, 0);

  s.k2 = 2;  // (k2 x + u) / y_f
  Calibrate(s);
  EXPECT_EQ(s.kr, 1.0);

  s.y_f = 0;
  s.I_state = 4;
  Calibrate(s);
  EXPECT_EQ(s.kr, 1.0);
  EXPECT_EQ(s.I_state, 0);
}

// The entries are applied in order, K before Ti and h before To. So I_state goes 1, 0.5, 1.0, and
// To 0.15 is raised to the new h of 0.2, not the old 0.1.
TEST_F(Rules, ApplyControllerSettingsInOrder) {
  s.I_state = 1;
  ControllerEntries e;
  e.K = 4;
  e.Ti = 4;
  e.h = 0.2;
  e.To = 0.15;  // compared with the new h
  e.Ty = -1;
  ApplyControllerSettings(s, e);
  EXPECT_DOUBLE_EQ(s.I_state, 1.0);  // halved by K, doubled by Ti
  EXPECT_EQ(s.To, 0.2);
  EXPECT_EQ(s.Ty, 0);
}

// StartEngine returns 0 here after opening the board once in AtStartup mode. It clears u_hist,
// prepares the model for h 0.1 and stores the seed, and the gains keep their defaults.
TEST(EngineStartup, OpensTheBoardAndPreparesTheModel) {
  // A stub board that counts the opens and checks their mode; it reads no inputs and discards
  // every output.
  class CountingBoard : public Board {
   public:
    int opens = 0;
    int32_t OpenBoard(OpenMode mode) override {
      ++opens;
      EXPECT_EQ(mode, OpenMode::AtStartup);
      return 0;
    }
    BoardInputs ReadInputs() override { return {}; }
    void WriteOutput(int32_t) override {}
  } board;
  auto s = std::make_unique<ControllerState>();
  s->u_hist[5] = 3;
  EXPECT_EQ(StartEngine(*s, board, 7u), 0);
  EXPECT_EQ(board.opens, 1);
  EXPECT_EQ(s->u_hist[5], 0);
  EXPECT_NEAR(s->sim_e1, std::exp(-0.1), 1e-15);
  EXPECT_EQ(s->noise_seed, 7u);
  EXPECT_EQ(s->K, 2);
}

}  // namespace
