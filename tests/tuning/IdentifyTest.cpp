// Identification against the real thing: records made by the engine's own
// loop and simulator (open loop under manual steps, closed loop under PI with
// the automatic square-wave reference; both signs, an offset, noise, a second
// order, an integrating process) and the fitted model compared with the
// simulator's settings. Then each warning on a record made to trigger it and
// quiet on a clean one, and the refusals.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "engine/EngineStartup.h"
#include "engine/SampleTick.h"
#include "engine/SettingRules.h"
#include "tuning/Identify.h"
#include "tuning/IdentifyFile.h"

using namespace pidlab;

namespace {

struct Process {
  double km = 1, T1 = 1, T2 = 0.001, tau = 0, sigma = 0;
};

enum class Run { OpenStep, ClosedSquare };

struct Scenario {
  const char* name;
  Process p;
  double h = 0.1;
  Run run = Run::OpenStep;
  double u_from = 1, u_to = 2;  // open loop: the manual step
  double K = 1, Ti = 2;         // closed loop: PI
  double ref_low = 1, ref_high = 2;
  int ref_per = 30;
  double settle = 40;   // s run before the record starts
  double length = 60;   // s recorded
  double y_offset = 0;  // added to the recorded y: a sensor's offset
  double step_at = 5;   // open loop: s into the record
};

// The engine's loop on the simulated process, recorded as the step test and
// the data log record it: at each tick its time, y_f and the u it wrote.
IdentifyRecord Simulate(const Scenario& c, uint32_t seed = 7) {
  auto s = std::make_unique<ControllerState>();
  NoBoard board;
  StartEngine(*s, board, seed);
  SetH(*s, c.h);
  SetSimulation(*s, true, {c.p.km, c.p.T1, c.p.T2, c.p.tau});
  SetSigma(*s, c.p.sigma);
  SetTd(*s, 0);
  SetK(*s, c.K);
  SetTi(*s, c.Ti);
  if (c.run == Run::OpenStep) {
    SetManual(*s, true);
    SetUMan(*s, c.u_from);
  } else {
    SetAutoRef(*s, true, c.ref_low, c.ref_high, c.ref_per);
  }
  IdentifyRecord r;
  const long settle = std::lround(c.settle / c.h), total = settle + std::lround(c.length / c.h);
  for (long k = 0; k < total; ++k) {
    if (c.run == Run::OpenStep && k == settle + std::lround(c.step_at / c.h)) SetUMan(*s, c.u_to);
    SampleTick(*s, board);
    if (k < settle) continue;
    r.t.push_back(s->t - c.h);  // the tick's own time; t has advanced
    r.y.push_back(s->y_f + c.y_offset);
    r.u.push_back(s->u);
    r.ref.push_back(s->ref);
  }
  return r;
}

double Rel(double got, double want) {
  return std::fabs(got - want) / std::fabs(want);
}

void Print(const char* name, const Process& p, const IdentifiedModel& m) {
  std::printf(
      "  %-34s km %7.4g -> %7.4g  T1 %6.4g -> %6.4g  T2 %6.4g -> %6.4g  tau %6.4g -> %6.4g  fit %.2f%%\n",
      name, p.km, m.k.value, p.T1, m.T1.value, p.T2, m.T2.value, p.tau, m.tau.value, m.fit_pct);
}

}  // namespace

// k and T within 3 %, tau within h/2 of the settings; second order: k within
// 3 %, T1 + T2 within 5 %.
TEST(Identify, RecoversTheSimulatorsSettings) {
  const Scenario first_order[] = {
      {"open step", {1.5, 3, 0.001, 0.75}},
      {"open step, noise 0.1", {1.5, 3, 0.001, 0.75, 0.1}},
      {"open step, reverse acting", {-0.8, 2, 0.001, 1.3, 0.05}},
      {"open step, y offset 0.7",
       {1.2, 2.5, 0.001, 0.4, 0.05},
       0.1,
       Run::OpenStep,
       1,
       2,
       1,
       2,
       1,
       2,
       30,
       40,
       60,
       0.7},
      {"open step, h = 0.5", {1, 4, 0.001, 1.2, 0.05}, 0.5, Run::OpenStep, 1, 2, 1, 2, 1, 2, 30, 60, 100},
      {"closed loop square wave PI",
       {1, 2, 0.001, 0.5, 0.05},
       0.1,
       Run::ClosedSquare,
       0,
       0,
       1,
       2,
       1,
       2,
       30,
       44,
       90},
      {"closed loop, noise 0.1",
       {2, 3, 0.001, 1, 0.1},
       0.1,
       Run::ClosedSquare,
       0,
       0,
       0.5,
       3,
       1,
       2,
       30,
       44,
       90},
      {"closed loop, reverse acting",
       {-1, 2, 0.001, 0.5, 0.05},
       0.1,
       Run::ClosedSquare,
       0,
       0,
       -1,
       2,
       -2,
       -1,
       30,
       44,
       90},
  };
  for (const Scenario& c : first_order) {
    SCOPED_TRACE(c.name);
    IdentifyOptions o;
    o.model = ModelChoice::Fopdt;
    const Identification id = Identify(Simulate(c), o);
    ASSERT_EQ(id.refusal, "");
    const IdentifiedModel& m = id.model;
    Print(c.name, c.p, m);
    EXPECT_LT(Rel(m.k.value, c.p.km), 0.03);
    EXPECT_LT(Rel(m.T1.value, c.p.T1), 0.03);
    EXPECT_LT(std::fabs(m.tau.value - c.p.tau), c.h / 2);
    EXPECT_LT(std::fabs(m.offset.value - c.y_offset), 0.05);
    // The standard errors cover the error they estimate, within reason.
    EXPECT_TRUE(m.k.se_known && m.T1.se_known && m.tau.se_known);
    EXPECT_LT(std::fabs(m.k.value - c.p.km), 5 * m.k.se + 1e-6);
    EXPECT_TRUE(id.warnings.empty()) << id.warnings.front();
  }

  const Scenario second_order[] = {
      {"open step, second order", {1, 1, 2, 0.3, 0.05}},
      {"open step, second order, noise 0.1",
       {2, 4, 1, 0.5, 0.1},
       0.1,
       Run::OpenStep,
       1,
       2,
       1,
       2,
       1,
       2,
       30,
       60,
       80},
      {"closed loop, second order",
       {1, 2, 1, 0.2, 0.05},
       0.1,
       Run::ClosedSquare,
       0,
       0,
       0.8,
       3,
       1,
       2,
       30,
       44,
       90},
  };
  for (const Scenario& c : second_order) {
    SCOPED_TRACE(c.name);
    IdentifyOptions o;
    o.model = ModelChoice::Sopdt;
    const Identification id = Identify(Simulate(c), o);
    ASSERT_EQ(id.refusal, "");
    const IdentifiedModel& m = id.model;
    Print(c.name, c.p, m);
    EXPECT_LT(Rel(m.k.value, c.p.km), 0.03);
    EXPECT_LT(Rel(m.T1.value + m.T2.value, c.p.T1 + c.p.T2), 0.05);
  }
}

// A stretch cut from a running loop begins wherever the cut fell: here 1 s
// after the reference moved, the loop in full swing. With the start's state
// fitted too, the settings come back within the goals.
TEST(Identify, RecordNotBeginningAtRest) {
  struct Case {
    Scenario c;
    ModelChoice model;
  };
  const Case cases[] = {
      {{"first order", {1.5, 3, 0.001, 0.8, 0.05}, 0.1, Run::ClosedSquare, 0, 0, 0.8, 3, 1, 2, 30, 46, 90},
       ModelChoice::Fopdt},
      {{"second order", {1, 2, 1, 0.2, 0.05}, 0.1, Run::ClosedSquare, 0, 0, 0.8, 3, 1, 2, 30, 46, 90},
       ModelChoice::Sopdt},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.c.name);
    IdentifyOptions o;
    o.model = k.model;
    o.free_start = true;
    const Identification id = Identify(Simulate(k.c), o);
    ASSERT_EQ(id.refusal, "");
    const IdentifiedModel& m = id.model;
    Print(k.c.name, k.c.p, m);
    EXPECT_LT(Rel(m.k.value, k.c.p.km), 0.03);
    EXPECT_LT(Rel(m.T1.value + m.T2.value, k.c.p.T1 + (k.model == ModelChoice::Sopdt ? k.c.p.T2 : 0)), 0.05);
    if (k.model == ModelChoice::Fopdt) {
      EXPECT_LT(std::fabs(m.tau.value - k.c.p.tau), k.c.h / 2);
    }
  }
}

// Auto picks the structure the process has, and says why.
TEST(Identify, AutoChoosesTheStructure) {
  struct Want {
    Scenario c;
    ModelKind kind;
  };
  const Want cases[] = {
      {{"first order", {1.5, 3, 0.001, 0.75, 0.05}}, ModelKind::Fopdt},
      {{"second order", {1, 3, 2, 0.3, 0.05}}, ModelKind::Sopdt},
  };
  for (const Want& w : cases) {
    SCOPED_TRACE(w.c.name);
    const Identification id = Identify(Simulate(w.c), {});
    ASSERT_EQ(id.refusal, "");
    EXPECT_EQ(id.model.kind, w.kind);
    EXPECT_EQ(id.fitted.size(), 3u);
    EXPECT_NE(id.choice.find("BIC"), std::string::npos);
  }
}

// km/T1 is the slope of a lag far longer than the record: the integrating
// model recovers it; a self-regulating one says the record never settles (a
// lag of 1000 s under a 100 s step test).
TEST(Identify, IntegratingProcess) {
  const Scenario c{
      "integrating", {100, 10000, 0.001, 0.5, 0.05}, 0.1, Run::OpenStep, 0, 1, 1, 2, 1, 2, 30, 5, 80, 0, 20};
  IdentifyOptions o;
  o.model = ModelChoice::Integrating;
  const Identification id = Identify(Simulate(c), o);
  ASSERT_EQ(id.refusal, "");
  std::printf("  integrating: k_v %.5g -> %.5g, tau %.4g -> %.4g (se %.3g), fit %.2f%%\n", c.p.km / c.p.T1,
              id.model.k.value, c.p.tau, id.model.tau.value, id.model.tau.se, id.model.fit_pct);
  EXPECT_LT(Rel(id.model.k.value, c.p.km / c.p.T1), 0.05);
  EXPECT_LT(std::fabs(id.model.tau.value - c.p.tau), c.h);

  const Scenario slow{"slow lag", {10, 1000, 0.001, 0.5, 0.05}, 0.1, Run::OpenStep, 0, 1, 1, 2, 1, 2, 30, 5,
                      100};
  o.model = ModelChoice::Fopdt;
  const Identification self = Identify(Simulate(slow), o);
  ASSERT_EQ(self.refusal, "");
  bool unsettled = false;
  for (const std::string& w : self.warnings) unsettled |= w.find("before y settles") != std::string::npos;
  EXPECT_TRUE(unsettled);
}

// The simulator's own tank (integrating kind, a lag T2 behind the integrator,
// an outflow u0): the automatic choice takes the integrator, its gain is kv,
// the u at which y holds still is u0, and the dead time takes the short lag
// in (tau + T2 within a sample).
TEST(Identify, TheSimulatedTankIsIdentifiedAsIntegrating) {
  struct Tank {
    double kv, T2, tau, u0, sigma;
  } const tanks[] = {{0.2, 0.2, 0.5, 1, 0.01}, {0.05, 0.1, 1.3, 2.5, 0.005}};
  for (const Tank& k : tanks) {
    auto s = std::make_unique<ControllerState>();
    NoBoard board;
    StartEngine(*s, board, 3);
    SetSimulation(*s, true, {1, 1, k.T2, k.tau});
    ApplyKindSettings(*s, {ProcessKind::Integrating, k.kv, k.u0, 1, ValveKind::Linear, 50});
    SetSigma(*s, k.sigma);
    SetManual(*s, true);
    SetUMan(*s, k.u0);
    IdentifyRecord r;
    for (int n = 0; n < 900; ++n) {
      if (n == 300) SetUMan(*s, k.u0 + 0.5);
      SampleTick(*s, board);
      if (n < 200) continue;
      r.t.push_back(s->t - s->h);
      r.y.push_back(s->y_f);
      r.u.push_back(s->u);
    }
    const Identification id = Identify(r, {});
    ASSERT_EQ(id.refusal, "");
    std::printf("  tank: k_v %.4g -> %.4g, u0 %.4g -> %.4g, tau + T2 %.4g -> %.4g, fit %.2f%%\n", k.kv,
                id.model.k.value, k.u0, id.model.offset.value, k.tau + k.T2, id.model.tau.value,
                id.model.fit_pct);
    EXPECT_EQ(id.model.kind, ModelKind::Integrating) << id.choice;
    EXPECT_LT(Rel(id.model.k.value, k.kv), 0.03);
    EXPECT_LT(std::fabs(id.model.offset.value - k.u0), 0.02);
    EXPECT_LT(std::fabs(id.model.tau.value - (k.tau + k.T2)), 0.1);
  }
}

// Each warning fires on a record made for it; a clean record has none.
TEST(Identify, WarningsFireOnTheirRecords) {
  struct Case {
    const char* name;
    Scenario c;
    const char* warning;  // nullptr: none at all
  };
  const Case cases[] = {
      {"clean", {"clean", {1, 2, 0.001, 0.5, 0.02}}, nullptr},
      {"small step",
       {"small", {1, 2, 0.001, 0.5, 0.02}, 0.1, Run::OpenStep, 1, 1.01},
       "too little excitation"},
      {"short record",
       {"short", {1, 20, 0.001, 0.5, 0.02}, 0.1, Run::OpenStep, 1, 2, 1, 2, 1, 2, 30, 100, 25},
       "before y settles"},
      {"noisy", {"noisy", {1, 2, 0.001, 0.5, 8}}, "noise large"},
      {"coarse h",
       {"coarse", {1, 0.3, 0.001, 0.5, 0.02}, 1, Run::OpenStep, 1, 2, 1, 2, 1, 2, 30, 10, 60},
       "h large against T"},
      {"not at rest",
       {"cut", {1.5, 3, 0.001, 0.8, 0.05}, 0.1, Run::ClosedSquare, 0, 0, 0.8, 3, 1, 2, 30, 46, 90},
       "may not begin at rest"},
      {"reference still",
       {"still", {1, 2, 0.001, 0.5, 0.1}, 0.1, Run::ClosedSquare, 0, 0, 1, 2, 2, 2, 30, 40, 60},
       "reference never moves"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    IdentifyOptions o;
    o.model = ModelChoice::Fopdt;
    const Identification id = Identify(Simulate(k.c), o);
    ASSERT_EQ(id.refusal, "");
    if (!k.warning) {
      EXPECT_TRUE(id.warnings.empty()) << id.warnings.front();
      continue;
    }
    bool found = false;
    for (const std::string& w : id.warnings) found |= w.find(k.warning) != std::string::npos;
    EXPECT_TRUE(found) << (id.warnings.empty() ? "no warnings" : id.warnings.front());
  }
}

TEST(Identify, RefusesWhatCannotBeFitted) {
  IdentifyRecord r;
  for (int j = 0; j < 50; ++j) {
    r.t.push_back(j * 0.1);
    r.u.push_back(1);
    r.y.push_back(0.1 * j);
  }
  EXPECT_NE(Identify(r, {}).refusal.find("u never changes"), std::string::npos);
  r.u[20] = 2;
  r.t[30] += 5;  // a gap: the log was stopped and started again
  EXPECT_NE(Identify(r, {}).refusal.find("not evenly spaced"), std::string::npos);
  IdentifyOptions o;
  o.has_from = o.has_to = true;
  o.from = 1;
  o.to = 1.3;
  EXPECT_NE(Identify(r, o).refusal.find("at least 10"), std::string::npos);
}

// The window: only the samples within from..to are fitted.
TEST(Identify, TimeWindow) {
  const Scenario c{"window", {1.5, 3, 0.001, 0.75, 0.02}};
  IdentifyOptions o;
  o.has_from = o.has_to = true;
  o.from = 42;
  o.to = 80;
  const Identification id = Identify(Simulate(c), o);
  ASSERT_EQ(id.refusal, "");
  EXPECT_NEAR(id.t.front(), 42, 1e-6);
  EXPECT_NEAR(id.t.back(), 80, 1e-6);
  EXPECT_LT(Rel(id.model.k.value, 1.5), 0.03);
}

// The rules' model: the two-level L the step-test box sees, and the stated
// approximations of the other structures.
TEST(Identify, RuleModel) {
  IdentifiedModel m;
  m.k.value = -2;
  m.T1.value = 3;
  m.tau.value = 0.5;
  RuleModel r = RuleModelOf(m, 0.1, 1);
  EXPECT_DOUBLE_EQ(r.k0, -2);
  EXPECT_DOUBLE_EQ(r.L, 0.7);
  EXPECT_DOUBLE_EQ(r.T, 3);
  EXPECT_EQ(r.approximation, "");
  m.kind = ModelKind::Sopdt;
  m.T2.value = 1;
  r = RuleModelOf(m, 0.1, 1);
  EXPECT_DOUBLE_EQ(r.T, 3.5);
  EXPECT_DOUBLE_EQ(r.L, 1.2);
  EXPECT_NE(r.approximation, "");
  m.kind = ModelKind::Integrating;
  m.k.value = 0.01;
  r = RuleModelOf(m, 0.1, 1);
  EXPECT_DOUBLE_EQ(r.T, 20 * 0.7);
  EXPECT_DOUBLE_EQ(r.k0, 0.01 * r.T);
}

// The file readers: a data log's t, y_f, u and ref columns (7 or 10 of
// them, point or comma), a step-test record's t y u with its first entry,
// the rest before the step, one spacing earlier; anything else refused.
TEST(IdentifyFile, ReadsDataLogColumnsAndStepTestRecords) {
  const Parsed<IdentifyFileRecord> seven =
      ReadIdentifyText("0.0 0.5 1.0 9 2.0 0.4 5\n0.1 0.6 1.5 9 2.0 0.5 0\n", '.');
  ASSERT_TRUE(seven) << seven.message;
  EXPECT_EQ(seven.value->kind, "data log");
  EXPECT_EQ(seven.value->record.t, (std::vector<double>{0, 0.1}));
  EXPECT_EQ(seven.value->record.y, (std::vector<double>{0.5, 0.6}));
  EXPECT_EQ(seven.value->record.u, (std::vector<double>{1, 1.5}));
  EXPECT_EQ(seven.value->record.ref, (std::vector<double>{2, 2}));

  const Parsed<IdentifyFileRecord> ten = ReadIdentifyText("0,0 0,5 1,0 9 2,5 0,4 1 2 3 5\n", '.');
  ASSERT_TRUE(ten) << ten.message;
  EXPECT_EQ(ten.value->record.u, (std::vector<double>{1}));
  EXPECT_EQ(ten.value->record.ref, (std::vector<double>{2.5}));

  const Parsed<IdentifyFileRecord> step =
      ReadIdentifyText("30 0.1 0.1 \n30 0.1 1.1 \n30.1 0.1 1.1 \n30.2 0.2 1.1 \n", '.');
  ASSERT_TRUE(step) << step.message;
  EXPECT_EQ(step.value->kind, "step-test record");
  ASSERT_EQ(step.value->record.t.size(), 4u);
  EXPECT_NEAR(step.value->record.t[0], 29.9, 1e-12);
  EXPECT_TRUE(step.value->record.ref.empty());

  const Parsed<IdentifyFileRecord> junk = ReadIdentifyText("t y u\n", '.');
  EXPECT_FALSE(junk);
  EXPECT_NE(junk.message.find("neither a data log"), std::string::npos) << junk.message;
}
