// The process kinds and the valve: each kind's discretisation against its
// continuous step response in closed form, sampled where the tick samples it.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

#include "engine/ProcessKind.h"
#include "engine/ProcessModel.h"
#include "engine/SettingRules.h"

using namespace pidlab;

namespace {

struct Kind {
  ProcessKind kind;
  double km, T1, T2, Tz, kv;
};

// y(t) for a unit step of the process input w at t = 0 (dead time apart),
// long double throughout so that it is a check and not a copy.
long double StepResponse(const Kind& k, long double t) {
  if (t <= 0) return 0;
  const long double T1 = k.T1, T2 = k.T2, Tz = k.Tz;
  switch (k.kind) {
    case ProcessKind::Integrating:
      return k.kv * (t - T2 * (1 - std::exp(-t / T2)));
    case ProcessKind::InverseResponse:
      return k.km *
             (1 - (T1 + Tz) / (T1 - T2) * std::exp(-t / T1) + (T2 + Tz) / (T1 - T2) * std::exp(-t / T2));
    case ProcessKind::Lags:
      break;
  }
  return k.km * (1 - (T1 * std::exp(-t / T1) - T2 * std::exp(-t / T2)) / (T1 - T2));
}

std::unique_ptr<ControllerState> Process(const Kind& k, double h, double tau) {
  auto s = std::make_unique<ControllerState>();
  SetH(*s, h);
  ApplyProcessSettings(*s, {k.km, k.T1, k.T2, tau});
  KindSettings ks = CurrentKindSettings(*s);
  ks.kind = k.kind;
  ks.kv = k.kv;
  ks.Tz = k.Tz;
  ks.u0 = 0;
  ApplyKindSettings(*s, ks);
  return s;
}

TEST(ProcessKinds, EachStepsAsItsContinuousStepResponseAtTheSamples) {
  struct Case {
    const char* what;
    Kind kind;
    double h, tau, step;
  } const cases[] = {
      {"lags", {ProcessKind::Lags, 1.5, 3, 0.7, 0, 0}, 0.1, 0.25, 2},
      {"integrating", {ProcessKind::Integrating, 0, 0, 2, 0, 0.3}, 0.1, 0, 2},
      {"integrating, fractional dead time", {ProcessKind::Integrating, 0, 0, 0.5, 0, 1.7}, 0.05, 0.33, -1},
      {"integrating, short lag", {ProcessKind::Integrating, 0, 0, 0.001, 0, 0.2}, 0.1, 0.04, 1},
      {"integrating, long lag", {ProcessKind::Integrating, 0, 0, 500, 0, 2}, 0.01, 0.013, 3},
      {"inverse response", {ProcessKind::InverseResponse, 2, 4, 1, 1.5, 0}, 0.1, 0, 1},
      {"inverse response, fractional dead time",
       {ProcessKind::InverseResponse, -0.8, 0.6, 2.5, 3, 0},
       0.2,
       0.77,
       2},
      {"inverse response, fast zero", {ProcessKind::InverseResponse, 1, 10, 3, 0.01, 0}, 0.5, 1.3, 4},
  };
  for (const Case& c : cases) {
    auto s = Process(c.kind, c.h, c.tau);
    const double scale = c.kind.kind == ProcessKind::Integrating ? c.kind.kv * std::fabs(c.step) * c.h
                                                                 : std::fabs(c.kind.km * c.step);
    bool undershoot = false;
    for (int n = 1; n <= 600; ++n) {
      SimulateStep(*s, c.step);
      // After n ticks the step has acted for n h less the dead time.
      const long double t = static_cast<long double>(n) * c.h - c.tau;
      const double want = static_cast<double>(c.step * StepResponse(c.kind, t));
      const double tol = 1e-9 * std::max(std::fabs(want), scale);
      if (std::fabs(s->sim_y - want) > tol) {
        ADD_FAILURE() << c.what << ", tick " << n << ": " << s->sim_y << " instead of " << want;
        break;
      }
      if (c.kind.kind == ProcessKind::InverseResponse && s->sim_y * c.kind.km * c.step < 0) undershoot = true;
    }
    // A zero much faster than h undershoots between the samples only.
    if (c.kind.kind == ProcessKind::InverseResponse && c.kind.Tz > c.h) {
      EXPECT_TRUE(undershoot) << c.what;
    }
  }
}

TEST(ProcessKinds, TheTanksOutflowHoldsItsLevelAndItsRunawayStaysFinite) {
  auto s = Process({ProcessKind::Integrating, 0, 0, 1, 0, 2}, 0.1, 0.5);
  SetU0(*s, 2.5);
  for (int i = 0; i < 200; ++i) SimulateStep(*s, 2.5);
  const double level = s->sim_y;  // what the line's start (no inflow) left
  for (int i = 0; i < 200; ++i) SimulateStep(*s, 2.5);
  EXPECT_NEAR(s->sim_y, level, 1e-6);  // inflow equal to the outflow: the level stays

  for (int i = 0; i < 5000; ++i) SimulateStep(*s, 5);
  EXPECT_EQ(s->sim_y, kIntegratingLevelBound);
  // Back from the bound as soon as the inflow falls below the outflow.
  for (int i = 0; i < 20; ++i) SimulateStep(*s, 0);
  EXPECT_LT(s->sim_y, kIntegratingLevelBound);
  for (int i = 0; i < 20000; ++i) SimulateStep(*s, 0);
  EXPECT_EQ(s->sim_y, -kIntegratingLevelBound);
  EXPECT_TRUE(std::isfinite(s->x));
}

TEST(Valve, CurvesAtATableOfPoints) {
  struct Case {
    ValveKind valve;
    double R, u, w;
  } const cases[] = {
      {ValveKind::Linear, 50, 2, 2},
      {ValveKind::Linear, 50, -1, -1},  // linear is today's process: nothing held
      {ValveKind::Linear, 50, 6.5, 6.5},
      {ValveKind::QuickOpening, 50, 0, 0},
      {ValveKind::QuickOpening, 50, 1.25, 2.5},
      {ValveKind::QuickOpening, 50, 5, 5},
      {ValveKind::QuickOpening, 50, 7, 5},
      {ValveKind::QuickOpening, 50, -1, 0},
      {ValveKind::EqualPercentage, 50, 0, 0},
      {ValveKind::EqualPercentage, 50, 5, 5},
      {ValveKind::EqualPercentage, 50, 2.5, 5 * (std::sqrt(50.0) - 1) / 49},
      {ValveKind::EqualPercentage, 100, 1, 5 * (std::pow(100.0, 0.2) - 1) / 99},
      {ValveKind::EqualPercentage, 1.01, 2.5, 5 * (std::sqrt(1.01) - 1) / 0.01},
  };
  for (const Case& c : cases)
    EXPECT_NEAR(ValveOutput(c.valve, c.R, c.u), c.w, 1e-12)
        << ValveKindName(c.valve) << " R " << c.R << " u " << c.u;
}

TEST(Valve, ActsBeforeTheProcess) {
  auto s = Process({ProcessKind::Lags, 1.5, 1, 2, 0, 0}, 0.1, 0.3);
  SetValve(*s, ValveKind::QuickOpening);
  for (int i = 0; i < 2000; ++i) SimulateStep(*s, 1.25);
  EXPECT_NEAR(s->sim_y, 1.5 * 2.5, 1e-9);
  SetValve(*s, ValveKind::EqualPercentage);
  SetR(*s, 20);
  for (int i = 0; i < 2000; ++i) SimulateStep(*s, 1.25);
  EXPECT_NEAR(s->sim_y, 1.5 * 5 * (std::pow(20.0, 0.25) - 1) / 19, 1e-9);
}

TEST(ProcessKinds, WordsAndRules) {
  for (const ProcessKind k : kProcessKinds) EXPECT_EQ(ParseProcessKind(ProcessKindName(k)), k);
  for (const ValveKind v : kValveKinds) EXPECT_EQ(ParseValveKind(ValveKindName(v)), v);
  for (const char* bad : {"", "Lags", "integrating ", "tank", "equal"}) {
    EXPECT_FALSE(ParseProcessKind(bad)) << bad;
    EXPECT_FALSE(ParseValveKind(bad)) << bad;
  }
  ControllerState s;
  SetR(s, 0.5);
  EXPECT_EQ(s.R, 1.01);
  SetR(s, 1e9);
  EXPECT_EQ(s.R, 1e6);
  SetTz(s, 0);
  EXPECT_EQ(s.Tz, 0.001);  // Tz > 0 always: the zero never silently goes
  SetKv(s, NAN);
  EXPECT_EQ(s.kv, 0.1);
}

}  // namespace
