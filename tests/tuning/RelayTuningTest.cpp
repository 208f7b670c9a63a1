// The relay experiment on the simulated process against a relay loop
// simulated here independently, the ultimate point from the cycle against
// the process's exact one, and the formulas from the cycle to a tuning.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <iostream>
#include <limits>
#include <memory>
#include <numbers>
#include <optional>
#include <vector>

#include "engine/EngineStartup.h"
#include "engine/Relay.h"
#include "engine/SampleTick.h"
#include "engine/SettingRules.h"
#include "tuning/RelayTuning.h"
#include "tuning/Robustness.h"

using namespace pidlab;

namespace {

constexpr double kPi = std::numbers::pi;

struct Process {
  double km, T1, T2, tau;
};

// Exact ultimate point of km e^(-tau s)/((1 + T1 s)(1 + T2 s)) from the
// phase condition tau w + atan(T1 w) + atan(T2 w) = pi, by bisection.
UltimatePoint ExactUltimate(const Process& p) {
  auto phase = [&](double w) { return p.tau * w + std::atan(p.T1 * w) + std::atan(p.T2 * w); };
  double lo = 1e-6, hi = 1e3;
  for (int i = 0; i < 200; ++i) {
    const double mid = 0.5 * (lo + hi);
    (phase(mid) < kPi ? lo : hi) = mid;
  }
  const double w = 0.5 * (lo + hi);
  const double Ku = std::sqrt((1 + p.T1 * p.T1 * w * w) * (1 + p.T2 * p.T2 * w * w)) / p.km;
  return {{}, Ku, 2 * kPi / w};
}

struct Cycle {
  double period = 0, amplitude = 0;
};

// The same relay loop, written directly: the two lags integrated by RK4 in
// ten steps a sample, the input the relay output of the tick before delayed
// by tau (as the engine's tick applies it), the relay switching on the sampled
// y. Returns the last whole cycle after `cycles` upward switches.
Cycle DirectRelayLoop(const Process& p, double h, double ref, double u0, double d, double eps, int cycles) {
  constexpr int kSub = 10;
  const double dt = h / kSub;
  const int delay_sub = static_cast<int>(std::lround(p.tau / dt));
  std::vector<double> u_sub;  // process input per substep, before the delay
  double x1 = 0, y = 0;
  bool high = ref - y >= 0;
  double u_prev = 0;
  int ups = 0;
  double t_up = 0, y_max = 0, y_min = 0;
  Cycle last;
  for (long k = 0; ups <= cycles && k < 10000000; ++k) {
    const double t = k * h;
    const double e = ref - y;
    if (!high && e > eps) {
      high = true;
      if (ups > 0) last = {t - t_up, y_max - y_min};
      ++ups;
      t_up = t;
      y_max = y_min = y;
    } else if (high && e < -eps) {
      high = false;
    }
    const double u = std::clamp(high ? u0 + d : u0 - d, 0.0, 5.0);
    y_max = std::max(y_max, y);
    y_min = std::min(y_min, y);
    for (int j = 0; j < kSub; ++j) {
      u_sub.push_back(u_prev);
      const long idx = static_cast<long>(u_sub.size()) - 1 - delay_sub;
      const double in = idx >= 0 ? u_sub[static_cast<size_t>(idx)] : 0;
      auto f = [&](double a1, double a2, double& d1, double& d2) {
        d1 = (p.km * in - a1) / p.T1;
        d2 = (a1 - a2) / p.T2;
      };
      double k1a, k1b, k2a, k2b, k3a, k3b, k4a, k4b;
      f(x1, y, k1a, k1b);
      f(x1 + dt / 2 * k1a, y + dt / 2 * k1b, k2a, k2b);
      f(x1 + dt / 2 * k2a, y + dt / 2 * k2b, k3a, k3b);
      f(x1 + dt * k3a, y + dt * k3b, k4a, k4b);
      x1 += dt / 6 * (k1a + 2 * k2a + 2 * k3a + k4a);
      y += dt / 6 * (k1b + 2 * k2b + 2 * k3b + k4b);
    }
    u_prev = u;
  }
  return last;
}

struct RelayRun {
  std::unique_ptr<ControllerState> s = std::make_unique<ControllerState>();
  NoBoard board;
};

// The engine's experiment on the simulated process, run to its end.
void RunRelay(RelayRun& run, const Process& p, double h, double ref, const RelaySettings& set,
              double sigma = 0) {
  ControllerState& s = *run.s;
  StartEngine(s, run.board, 7u);
  SetH(s, h);
  SetSimulation(s, true, {p.km, p.T1, p.T2, p.tau});
  SetSigma(s, sigma);
  SetRef(s, ref);
  ASSERT_EQ(StartRelay(s, set), "");
  for (long k = 0; s.relay.running && k < 2000000; ++k) SampleTick(s, run.board);
}

struct Case {
  Process p;
  double ref, u0, d;
};
// tau/T from about 0.1 to 3: lag dominated to dead-time dominated.
const Case kProcesses[] = {
    {{1, 1, 2, 0.2}, 1.5, 1.5, 0.5},
    {{1, 2, 0.5, 1}, 2, 2, 0.5},
    {{2, 1, 0.5, 3}, 3, 1.5, 0.5},
};
constexpr double kH = 0.01;

TEST(RelayExperiment, CycleMatchesDirectLoopAndUltimatePoint) {
  for (const Case& c : kProcesses) {
    SCOPED_TRACE(testing::Message() << "tau=" << c.p.tau << " T1=" << c.p.T1);
    RelayRun run;
    RelaySettings set;
    set.d = c.d;
    set.eps = 0;
    set.u0 = c.u0;
    set.max_cycles = 40;
    RunRelay(run, c.p, kH, c.ref, set);
    const RelayState& r = run.s->relay;
    ASSERT_EQ(r.end, RelayEnd::Converged);
    const RelayCycle& got = *LastRelayCycle(r);

    const Cycle direct = DirectRelayLoop(c.p, kH, c.ref, c.u0, c.d, 0, r.n_cycles + 1);
    EXPECT_NEAR(got.period, direct.period, 0.01 * direct.period);
    EXPECT_NEAR(got.amplitude, direct.amplitude, 0.01 * direct.amplitude);

    const UltimatePoint exact = ExactUltimate(c.p);
    const UltimatePoint up = UltimateFromRelay(r);
    ASSERT_EQ(up.refusal, "");
    EXPECT_NEAR(up.Pu, exact.Pu, 0.08 * exact.Pu);
    EXPECT_NEAR(up.Ku, exact.Ku, 0.20 * exact.Ku);
    // The describing function misses Ku here by -11.8 %, -7.7 % and +2.9 %
    // (tau = 0.2, 1, 3) and Pu by +7.2 %, +0.1 % and -2.9 %: the relay's
    // square wave has harmonics the lags pass the less, the more dead time.
    // The static gain from the mean levels is the process gain.
    EXPECT_NEAR(RelayStaticGain(r, std::nullopt, '.').k0, c.p.km, 0.02 * c.p.km);
    // The cycle's fundamentals give the sampled loop's process response at
    // its frequency, not an approximation of it.
    ASSERT_TRUE(got.has_point);
    auto s = std::make_unique<ControllerState>();
    ASSERT_EQ(SetUpLoop(*s, {c.p.km, c.p.T1, c.p.T2, c.p.tau}, 1, 1, 0, {kH, 10, 1}), "");
    const std::complex<double> expected = ProcessGain(DiscreteLoopOf(*s), 2 * kPi * kH / got.period);
    EXPECT_LT(std::abs(std::complex<double>(got.point_re, got.point_im) - expected),
              1e-3 * std::abs(expected));
    // So do the third harmonics at 3 w.
    ASSERT_TRUE(got.has_point3);
    const std::complex<double> expected3 = ProcessGain(DiscreteLoopOf(*s), 3 * 2 * kPi * kH / got.period);
    EXPECT_LT(std::abs(std::complex<double>(got.point3_re, got.point3_im) - expected3),
              1e-2 * std::abs(expected3));
  }
}

TEST(RelayExperiment, HysteresisSlowsTheCycleAndTheFormulaAllowsForIt) {
  const Case& c = kProcesses[1];
  RelaySettings set;
  set.d = c.d;
  set.u0 = c.u0;
  set.max_cycles = 40;
  set.eps = 0;
  RelayRun plain;
  RunRelay(plain, c.p, kH, c.ref, set);
  set.eps = 0.05;
  RelayRun hyst;
  RunRelay(hyst, c.p, kH, c.ref, set);
  ASSERT_EQ(hyst.s->relay.end, RelayEnd::Converged);
  const RelayCycle& got = *LastRelayCycle(hyst.s->relay);
  const Cycle direct = DirectRelayLoop(c.p, kH, c.ref, c.u0, c.d, set.eps, hyst.s->relay.n_cycles + 1);
  EXPECT_NEAR(got.period, direct.period, 0.01 * direct.period);
  EXPECT_NEAR(got.amplitude, direct.amplitude, 0.01 * direct.amplitude);
  EXPECT_GT(got.period, LastRelayCycle(plain.s->relay)->period);
  EXPECT_GT(got.amplitude, LastRelayCycle(plain.s->relay)->amplitude);
  // Two switches a cycle: the hysteresis only delays them.
  EXPECT_LE(hyst.s->relay.switches, 2 * hyst.s->relay.n_cycles + 3);
}

TEST(RelayExperiment, NoiseWithTheDefaultHysteresisNeitherChattersNorMissesThePoint) {
  const Case& c = kProcesses[1];
  RelayRun run;
  RelaySettings set;
  set.d = 1;
  set.u0 = c.u0;
  set.max_cycles = 40;
  auto probe = std::make_unique<ControllerState>();
  probe->Simulation = true;
  probe->sigma = 0.08;  // three of the noise's standard deviations, sigma/12 each
  set.eps = DefaultRelayHysteresis(*probe);
  EXPECT_DOUBLE_EQ(set.eps, 0.02);
  probe->Simulation = false;  // a board's noise is not known
  EXPECT_DOUBLE_EQ(DefaultRelayHysteresis(*probe), kBoardHysteresis);
  RunRelay(run, c.p, kH, c.ref, set, 0.08);
  const RelayState& r = run.s->relay;
  ASSERT_EQ(r.end, RelayEnd::Converged);
  EXPECT_LE(r.switches, 2 * r.n_cycles + 3);
  const UltimatePoint exact = ExactUltimate(c.p);
  const UltimatePoint up = UltimateFromRelay(r);
  EXPECT_NEAR(up.Pu, exact.Pu, 0.08 * exact.Pu);
  EXPECT_NEAR(up.Ku, exact.Ku, 0.20 * exact.Ku);
}

TEST(RelayTuning, AConvergedEndUsesTheConvergedCyclesEvenIfNoiseUnsettlesTheLast) {
  RelayState r;
  r.set.d = 0.5;
  r.set.u0 = 2.5;
  r.set.eps = 0;
  const double periods[] = {6.3, 6.4, 6.3, 6.3, 6.4, 6.2};
  const double amplitudes[] = {0.4268, 0.4429, 0.4292, 0.4227, 0.4428, 0.4292};
  for (int i = 0; i < 6; ++i) {
    r.cycles[static_cast<size_t>(i)].period = periods[i];
    r.cycles[static_cast<size_t>(i)].amplitude = amplitudes[i];
  }
  r.cycles[3].converged = true;
  r.n_cycles = 6;
  r.first_converged = 3;
  r.end = RelayEnd::Converged;
  const UltimatePoint up = UltimateFromRelay(r);
  ASSERT_EQ(up.refusal, "");
  const UltimatePoint mean = UltimateFromCycle(0.5, 0, (0.4227 + 0.4428 + 0.4292) / 3, (6.3 + 6.4 + 6.2) / 3);
  EXPECT_DOUBLE_EQ(up.Ku, mean.Ku);
  EXPECT_DOUBLE_EQ(up.Pu, mean.Pu);
  // Stopped by the operator after the same cycles: only a converged last cycle counts.
  r.end = RelayEnd::Stopped;
  EXPECT_EQ(UltimateFromRelay(r).refusal, "the cycle did not converge");
}

TEST(RelayTuning, ARelayStoppedBeforeItsFirstWholeCycleSaysSo) {
  RelayRun run;
  ControllerState& s = *run.s;
  StartEngine(s, run.board, 7u);
  SetSimulation(s, true, {1, 1, 2, 0.2});
  SetRef(s, 1.5);
  ASSERT_EQ(StartRelay(s, RelaySettings{}), "");
  for (int k = 0; k < 5; ++k) SampleTick(s, run.board);  // half a second: not one cycle
  EndRelay(s, RelayEnd::Stopped);
  ASSERT_EQ(s.relay.n_cycles, 0);
  EXPECT_EQ(LastRelayCycle(s.relay), nullptr);
  EXPECT_EQ(UltimateFromRelay(s.relay).refusal, "no whole cycle was recorded");
}

TEST(RelayTuning, UltimateFromCycle) {
  struct Row {
    double d, eps, pp, period;
    double Ku;  // 0: refused
  };
  const Row rows[] = {
      {1, 0, 2, 5, 4 / kPi},              // a = 1
      {0.5, 0.6, 2, 5, 2 / (kPi * 0.8)},  // sqrt(1 - 0.36) = 0.8
      {1, 1, 2, 5, 0},                    // a = eps
      {1, 0, 0, 5, 0},                    // no amplitude
      {1, 0, 2, std::numeric_limits<double>::quiet_NaN(), 0},
  };
  for (const Row& r : rows) {
    const UltimatePoint up = UltimateFromCycle(r.d, r.eps, r.pp, r.period);
    if (r.Ku == 0) {
      EXPECT_NE(up.refusal, "");
    } else {
      EXPECT_EQ(up.refusal, "");
      EXPECT_NEAR(up.Ku, r.Ku, 1e-12);
      EXPECT_EQ(up.Pu, r.period);
    }
  }
}

TEST(RelayTuning, RulesFromTheUltimatePoint) {
  const std::vector<RuleProposal> rules = UltimateRules(2, 6.3);
  const RuleProposal expected[] = {
      {"ZN frequency PID", 1.2, 3.15, 0.7875},
      {"ZN frequency PI", 0.9, 5.25, 0},
      {"Tyreus-Luyben PI", 0.625, 13.86, 0},
      {"Tyreus-Luyben PID", 2 / 2.2, 13.86, 1},
  };
  ASSERT_EQ(rules.size(), std::size(expected));
  for (size_t i = 0; i < rules.size(); ++i) {
    EXPECT_EQ(rules[i].name, expected[i].name);
    EXPECT_NEAR(rules[i].K, expected[i].K, 1e-12);
    EXPECT_NEAR(rules[i].Ti, expected[i].Ti, 1e-12);
    EXPECT_NEAR(rules[i].Td, expected[i].Td, 1e-12);
  }
}

// A state set up with the process at h, as the loop runs it.
DiscreteLoop SampledLoop(const Process& p, double h) {
  auto s = std::make_unique<ControllerState>();
  EXPECT_EQ(SetUpLoop(*s, {p.km, p.T1, p.T2, p.tau}, 1, 1, 0, {h, 10, 1}), "");
  return DiscreteLoopOf(*s);
}

TEST(RelayTuning, ModelThroughAPointOfItsOwnSampledLoopGivesTheModelBack) {
  for (const Process m :
       {Process{1, 1, 0, 1}, Process{2, 5, 0, 0.2}, Process{0.5, 1, 0, 3}, Process{1, 2, 0, 0}}) {
    SCOPED_TRACE(testing::Message() << "T=" << m.T1 << " tau=" << m.tau);
    const PredictionSetup setup{0.05, 10, 1};
    const DiscreteLoop loop = SampledLoop(m, setup.h);
    // Any point of the response below the ultimate frequency, as a relay with
    // hysteresis measures it.
    const std::optional<SampledUltimate> exact = UltimateOfLoop(loop);
    ASSERT_TRUE(exact);
    const double w = 0.7 * 2 * kPi / exact->Pu;
    const RelayModel fit = FitModelToPoint(ProcessGain(loop, w * setup.h), w, m.km, setup);
    ASSERT_EQ(fit.refusal, "");
    EXPECT_NEAR(fit.tau, m.tau, 1e-6 * (1 + m.tau));
    EXPECT_NEAR(fit.T, m.T1, 1e-6 * m.T1);
    EXPECT_NEAR(fit.L, m.tau + 2 * setup.h, 1e-6 * (1 + m.tau));
    EXPECT_NEAR(fit.Ku, exact->Ku, 1e-6 * exact->Ku);
    EXPECT_NEAR(fit.Pu, exact->Pu, 1e-6 * exact->Pu);
  }
  // With the point at 3 w a second lag is told from a dead time: the
  // second-order process comes back, and so does a first-order one.
  for (const Process m :
       {Process{1, 2, 1, 0.5}, Process{1, 5, 0.5, 0}, Process{2, 3, 3, 0.2}, Process{1, 1, 0, 1}}) {
    SCOPED_TRACE(testing::Message() << "T1=" << m.T1 << " T2=" << m.T2 << " tau=" << m.tau);
    const PredictionSetup setup{0.02, 10, 1};
    const DiscreteLoop loop = SampledLoop(m, setup.h);
    const std::optional<SampledUltimate> exact = UltimateOfLoop(loop);
    ASSERT_TRUE(exact);
    const double w = 0.6 * 2 * kPi / exact->Pu;
    const RelayModel fit =
        FitModelToPoint(ProcessGain(loop, w * setup.h), w, m.km, setup, ProcessGain(loop, 3 * w * setup.h));
    ASSERT_EQ(fit.refusal, "");
    EXPECT_NEAR(fit.T1, m.T1, 1e-3 * m.T1);
    EXPECT_NEAR(RuleLag(fit.T2), RuleLag(m.T2), 1e-3 * m.T1);  // as the simulator takes them
    EXPECT_NEAR(fit.tau, m.tau, 1e-3 * (1 + m.tau));
    EXPECT_NEAR(fit.Ku, exact->Ku, 1e-3 * exact->Ku);
    EXPECT_NEAR(fit.Pu, exact->Pu, 1e-3 * exact->Pu);
    // The rules read the half rule's first-order lag.
    EXPECT_NEAR(fit.T, fit.T1 + fit.T2 / 2, 1e-12 * fit.T);
    EXPECT_NEAR(fit.L, fit.tau + fit.T2 / 2 + 2 * setup.h, 1e-9 * (1 + fit.L));
  }
  // A point beyond the static gain fits no lag.
  EXPECT_NE(FitModelToPoint({-2, 0}, 1, 1, {}).refusal, "");
  EXPECT_NE(FitModelToPoint({-0.5, -0.1}, 1, 0, {}).refusal, "");
}

TEST(RelayTuning, TheDescribingFunctionPointWithHysteresis) {
  // a = 1, eps = 0.6: -(pi/(4 d)) (0.8 + 0.6 j).
  const std::complex<double> g = RelayProcessPoint(0.5, 0.6, 2);
  EXPECT_NEAR(g.real(), -kPi / 2 * 0.8, 1e-12);
  EXPECT_NEAR(g.imag(), -kPi / 2 * 0.6, 1e-12);
  // Without hysteresis, on the negative real axis at 1/Ku of the raw formula.
  EXPECT_NEAR(-1 / RelayProcessPoint(1, 0, 2).real(), UltimateFromCycle(1, 0, 2, 5).Ku, 1e-12);
}

TEST(RelayTuning, StaticGainFromTheOperatingPointsMeasuresTheOffset) {
  RelayState r;
  r.set.d = 0.5;
  r.set.u0 = 2;
  r.n_cycles = 2;
  r.first_converged = 0;
  // y = 1.5 u + 0.5 at both operating points.
  for (RelayCycle& c : {std::ref(r.cycles[0]), std::ref(r.cycles[1])}) {
    c.period = 4;
    c.mean_u = 2.2;
    c.mean_y = 1.5 * 2.2 + 0.5;
  }
  const StaticGain measured = RelayStaticGain(r, SettledStretch{2, 3.5, 0.01}, '.');
  EXPECT_TRUE(measured.offset_measured);
  EXPECT_NEAR(measured.k0, 1.5, 1e-12);
  EXPECT_NEAR(measured.offset, 0.5, 1e-12);
  EXPECT_NE(measured.source.find("offset y at u = 0 measured: 0.5 V"), std::string::npos) << measured.source;
  // The same mean output as before: no second point, the offset assumed 0 and said so.
  const StaticGain assumed = RelayStaticGain(r, SettledStretch{2.2, 3.8, 0.01}, '.');
  EXPECT_FALSE(assumed.offset_measured);
  EXPECT_NEAR(assumed.k0, 3.8 / 2.2, 1e-12);
  EXPECT_NE(assumed.source.find("assuming 0 V out at 0 V in"), std::string::npos) << assumed.source;
}

TEST(RelayTuning, ProposalsCarryTheClassicTableOfTheFittedModel) {
  const Case& c = kProcesses[1];
  RelayRun run;
  RelaySettings set;
  set.d = c.d;
  set.eps = 0;
  set.u0 = c.u0;
  RunRelay(run, c.p, kH, c.ref, set);
  const PredictionSetup setup{kH, 10, 1};
  const RelayProposals p = ProposeFromRelay(run.s->relay, std::nullopt, setup, '.');
  ASSERT_EQ(p.refusal, "");
  const RuleSet classic = ClassicRules(p.model.k0, p.model.L, p.model.T);
  ASSERT_EQ(p.rows.size(), 4 + classic.rules.size());
  EXPECT_EQ(p.rows[0].rule.name, "ZN frequency PID");
  EXPECT_DOUBLE_EQ(p.rows[0].rule.K, 0.6 * p.model.Ku);
  EXPECT_EQ(p.rows[4].rule.name, classic.rules[0].name);
  EXPECT_DOUBLE_EQ(p.rows[4].rule.K, classic.rules[0].K);
  EXPECT_EQ(p.rows[0].prediction.refusal, "");
  // The static gain's source is always stated.
  ASSERT_FALSE(p.warnings.empty());
  EXPECT_NE(p.warnings[0].find("static gain"), std::string::npos);
  RelayState none;
  EXPECT_NE(ProposeFromRelay(none, std::nullopt, setup, '.').refusal, "");
}

// The sweep: processes x noise x hysteresis, the experiment as pidlab-sim
// runs it by default (the settled stretch before it in manual mode gives the
// bias and, 3 standard deviations of y_f, the hysteresis), against the exact
// ultimate point of the sampled loop: the relative errors of Ku and Pu, and
// of the describing function's raw values. None when the relay did not
// converge.
struct SweepError {
  double ku = 0, pu = 0;
  double ku_raw = 0, pu_raw = 0;
};

std::optional<SweepError> Sweep(const Process& p, double h, double sigma, std::optional<double> eps,
                                uint32_t seed = 11) {
  auto s = std::make_unique<ControllerState>();
  NoBoard board;
  StartEngine(*s, board, seed);
  SetH(*s, h);
  SetSimulation(*s, true, {p.km, p.T1, p.T2, p.tau});
  SetSigma(*s, sigma);
  SetManual(*s, true);
  s->u_man = 2.5;
  const double settle = 8 * (p.T1 + p.T2) + p.tau;
  std::vector<double> u, y;
  for (double t = 0; t < settle + 200 * h; t += h) {
    SampleTick(*s, board);
    if (t >= settle) {
      u.push_back(s->u);
      y.push_back(s->y_f);
    }
  }
  const SettledStretch before = MeasureSettled(u, y);
  RelaySettings set;
  set.d = 1.5;
  set.u0 = before.u;
  set.eps = eps.value_or(HysteresisFromNoise(before));
  SetRef(*s, before.y);
  SetManual(*s, false);
  EXPECT_EQ(StartRelay(*s, set), "");
  for (long k = 0; s->relay.running && k < 2000000; ++k) SampleTick(*s, board);
  if (s->relay.end != RelayEnd::Converged) return std::nullopt;
  const RelayProposals prop = ProposeFromRelay(s->relay, before, {h, 10, 1}, '.');
  EXPECT_EQ(prop.refusal, "");
  const std::optional<SampledUltimate> exact = UltimateOfLoop(SampledLoop(p, h));
  EXPECT_TRUE(exact);
  if (!exact || !prop.refusal.empty()) return SweepError{1, 1, 1, 1};
  return SweepError{prop.model.Ku / exact->Ku - 1, prop.model.Pu / exact->Pu - 1,
                    prop.describing.Ku / exact->Ku - 1, prop.describing.Pu / exact->Pu - 1};
}

// The relay's error ranges in the manual page come from this table.
TEST(RelaySweep, TheModelsLoopFindsTheUltimatePointOfTheSampledLoop) {
  struct Class {
    const char* name;
    std::vector<Process> processes;
    // With noise: Pu, and Ku from below and above, with the default
    // hysteresis and with the larger one; and the noise sequences tried.
    struct Band {
      double pu, ku_low, ku_high;
    } narrow, wide;
    std::vector<uint32_t> seeds;
  };
  const Class classes[] = {
      {"FOPDT",
       {{1, 1, 0, 1}, {1.3, 10, 0, 0.5}, {2, 1, 0, 3}, {1, 2, 0, 0.2}},
       {0.05, -0.05, 0.05},
       {0.05, -0.05, 0.05},
       {11}},
      {"SOPDT", {{1, 2, 1, 0.5}, {1, 5, 2, 1}}, {0.05, -0.05, 0.05}, {0.05, -0.05, 0.05}, {11}},
      // Without dead time the cycle at the ultimate point is fast and
      // small: the third harmonic, which tells the two lags from a dead
      // time, is only a few times the noise in one cycle. The relay runs on
      // until its mean is known; with the larger hysteresis the cycle
      // wavers between periods a few ticks apart, and the figures still
      // lean to a low Ku.
      {"two lags",
       {{1, 2, 1, 0}, {1, 5, 0.5, 0}},
       {0.05, -0.05, 0.05},
       {0.10, -0.15, 0.05},
       {11, 12, 13, 14}},
  };
  const bool show = std::getenv("PIDLAB_SHOW_TABLE") != nullptr;
  for (const Class& c : classes) {
    for (const Process& p : c.processes) {
      for (double sigma : {0.0, 0.05}) {
        for (std::optional<double> eps : {std::optional<double>{}, std::optional<double>{0.05}}) {
          for (uint32_t seed : sigma > 0 ? c.seeds : std::vector<uint32_t>{11}) {
            SCOPED_TRACE(testing::Message()
                         << c.name << " km=" << p.km << " T1=" << p.T1 << " T2=" << p.T2 << " tau=" << p.tau
                         << " sigma=" << sigma << " eps=" << (eps ? *eps : -1) << " seed=" << seed);
            const double h = std::max(0.01, std::min(0.05, (p.T1 + p.T2 + p.tau) / 100));
            const std::optional<SweepError> e = Sweep(p, h, sigma, eps, seed);
            if (show) {
              std::cout << c.name << " T1=" << p.T1 << " T2=" << p.T2 << " tau=" << p.tau
                        << " sigma=" << sigma << " eps=" << (eps ? std::to_string(*eps) : "default")
                        << " seed=" << seed << ": ";
              if (e) {
                std::cout << "Ku " << 100 * e->ku << " %, Pu " << 100 * e->pu << " % (describing function "
                          << 100 * e->ku_raw << " %, " << 100 * e->pu_raw << " %)\n";
              } else {
                std::cout << "no convergence\n";
              }
            }
            // With noise the cycles converge within their scatter.
            EXPECT_TRUE(e);
            if (!e) continue;
            // Without noise the model's structure holds the process: the fit
            // through the cycle's points is exact, whatever the hysteresis.
            if (sigma == 0) {
              EXPECT_LE(std::abs(e->ku), 0.02);
              EXPECT_LE(std::abs(e->pu), 0.02);
            } else {
              const Class::Band& band = eps ? c.wide : c.narrow;
              EXPECT_LE(std::abs(e->pu), band.pu);
              EXPECT_GE(e->ku, band.ku_low);
              EXPECT_LE(e->ku, band.ku_high);
            }
          }
        }
      }
    }
  }
}

}  // namespace
