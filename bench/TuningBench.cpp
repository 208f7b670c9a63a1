// Cost of identifying the process: a fit of 2000 samples, the structure
// chosen automatically (all three fitted), on a noisy open-loop step and on a
// closed-loop square-wave log made by the engine's own loop. Goal: under
// 50 ms each in the release build.
#include <benchmark/benchmark.h>

#include <memory>

#include "engine/EngineStartup.h"
#include "engine/SampleTick.h"
#include "engine/SettingRules.h"
#include "tuning/Identify.h"

using namespace pidlab;

namespace {

IdentifyRecord Record(bool closed) {
  auto s = std::make_unique<ControllerState>();
  NoBoard board;
  StartEngine(*s, board, 12345u);
  SetSimulation(*s, true, {1.5, 3, 0.001, 0.75});
  SetSigma(*s, 0.1);
  SetTd(*s, 0);
  SetK(*s, 0.8);
  SetTi(*s, 3);
  if (closed) {
    SetAutoRef(*s, true, 1, 2, 30);
  } else {
    SetManual(*s, true);
    SetUMan(*s, 1);
  }
  IdentifyRecord r;
  for (int k = 0; k < 440 + 2000; ++k) {
    if (!closed && k == 500) SetUMan(*s, 2);
    SampleTick(*s, board);
    if (k < 440) continue;
    r.t.push_back(s->t - s->h);
    r.y.push_back(s->y_f);
    r.u.push_back(s->u);
  }
  return r;
}

void BM_IdentifyAuto2000(benchmark::State& st) {
  const IdentifyRecord r = Record(st.range(0) != 0);
  for (auto _ : st) {
    const Identification id = Identify(r, {});
    benchmark::DoNotOptimize(id.model.k.value);
  }
}
// 0: open-loop step, 1: closed loop under PI with the square-wave reference.
BENCHMARK(BM_IdentifyAuto2000)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_IdentifyFopdt2000(benchmark::State& st) {
  const IdentifyRecord r = Record(false);
  IdentifyOptions o;
  o.model = ModelChoice::Fopdt;
  for (auto _ : st) {
    const Identification id = Identify(r, o);
    benchmark::DoNotOptimize(id.model.k.value);
  }
}
BENCHMARK(BM_IdentifyFopdt2000)->Unit(benchmark::kMillisecond);

}  // namespace
