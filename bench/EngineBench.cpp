// Cost of one sample tick on the simulated process (no hooks) and of the
// number texts that the display writes every tick.
#include <benchmark/benchmark.h>

#include <memory>

#include "engine/EngineStartup.h"
#include "engine/NumberText.h"
#include "engine/SampleTick.h"
#include "engine/SettingRules.h"
#include "files/DataLogLine.h"

using namespace pidlab;

namespace {

std::unique_ptr<ControllerState> SimulatedLoop(double tau, double sigma) {
  auto s = std::make_unique<ControllerState>();
  NoBoard board;
  StartEngine(*s, board, 12345u);
  SetSimulation(*s, true, {1, 1, 2, tau});
  SetSigma(*s, sigma);
  SetRef(*s, 2);
  return s;
}

void BM_SampleTick(benchmark::State& st) {
  auto s = SimulatedLoop(st.range(0) / 100.0, 0.1);
  NoBoard board;
  for (auto _ : st) {
    SampleTick(*s, board);
    benchmark::DoNotOptimize(s->u);
  }
}
// Dead time 0, 0.25 s (2.5 samples) and 10 s (100 samples) at h = 0.1 s.
BENCHMARK(BM_SampleTick)->Arg(0)->Arg(25)->Arg(1000);

// One tick at a dead time of 0, 10^3 and 10^5 samples (h = 1 ms; 10^5 is the
// longest line): the dead-time line is a ring, so all three cost the same.
void BM_SampleTickDeadTimeSamples(benchmark::State& st) {
  constexpr double kH = 0.001;
  auto s = SimulatedLoop(0, 0.1);
  SetH(*s, kH);
  SetTau(*s, static_cast<double>(st.range(0)) * kH);
  if (s->tau_d != st.range(0)) st.SkipWithError("the dead time is not the samples asked for");
  NoBoard board;
  for (auto _ : st) {
    SampleTick(*s, board);
    benchmark::DoNotOptimize(s->u);
  }
}
BENCHMARK(BM_SampleTickDeadTimeSamples)->Arg(0)->Arg(1000)->Arg(100000);

const double kValues[] = {0, 2, 0.1, 1.0 / 3, -12.3456789, 5e-5, 123456.7, 2.345, -4e-6, 1e20};

void BM_FormatReal(benchmark::State& st) {
  size_t i = 0;
  for (auto _ : st) {
    benchmark::DoNotOptimize(FormatReal(kValues[i++ % std::size(kValues)], '.'));
  }
}
BENCHMARK(BM_FormatReal);

void BM_FormatGeneral(benchmark::State& st) {
  size_t i = 0;
  for (auto _ : st) {
    benchmark::DoNotOptimize(FormatGeneral(kValues[i++ % std::size(kValues)], 7, '.'));
  }
}
BENCHMARK(BM_FormatGeneral);

void BM_FormatFixed(benchmark::State& st) {
  size_t i = 0;
  for (auto _ : st) {
    benchmark::DoNotOptimize(FormatFixed(kValues[i++ % std::size(kValues)], 6, 5, '.'));
  }
}
BENCHMARK(BM_FormatFixed);

void BM_ParseReal(benchmark::State& st) {
  for (auto _ : st) benchmark::DoNotOptimize(ParseReal("-12.3456789E-3", '.'));
}
BENCHMARK(BM_ParseReal);

void BM_FormatLogLine(benchmark::State& st) {
  auto s = SimulatedLoop(0, 0.1);
  NoBoard board;
  for (int i = 0; i < 100; ++i) SampleTick(*s, board);
  char line[kLogLineCapacity];
  for (auto _ : st) benchmark::DoNotOptimize(FormatLogLine(*s, LogLayout::TwoInputs, line));
}
BENCHMARK(BM_FormatLogLine);

}  // namespace
