// One full window tick (engine, read-outs, indicator, chart, variable list)
// under the offscreen platform, and the sampling timer's period statistics.
// The period runs take real time: about 1 + 10 + 20 s.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "bench/QtApplication.h"
#include "ui/SampleTimer.h"
#include "ui/Unit1.h"

namespace {

void BM_WindowTick(benchmark::State& st) {
  NeedQtApplication();
  TForm1 form(std::make_unique<pidlab::NoBoard>(), VariantForBoard("VM110"));
  form.Timer1->Stop();
  form.show();
  form.State().Simulation = true;
  form.State().ref = 2;
  form.State().show_x = form.State().show_P = form.State().show_I = form.State().show_D = true;
  for (auto _ : st) form.Timer1Timer();
  QCoreApplication::processEvents();
}
BENCHMARK(BM_WindowTick);

// Period of the sampling timer on an idle event loop: mean, p99 and max of
// the intervals between ticks, and the missed expiries, over `ticks` ticks.
void BM_SamplingPeriod(benchmark::State& st) {
  NeedQtApplication();
  const int interval_ms = static_cast<int>(st.range(0));
  const int ticks = static_cast<int>(st.range(1));
  for (auto _ : st) {
    SampleTimer timer;
    QElapsedTimer clock;
    std::vector<double> stamps;
    stamps.reserve(ticks + 1);
    QObject::connect(&timer, &SampleTimer::timeout, [&] { stamps.push_back(clock.nsecsElapsed() * 1e-6); });
    clock.start();
    timer.Start(interval_ms);
    while (static_cast<int>(stamps.size()) <= ticks)
      QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    timer.Stop();
    std::vector<double> periods;
    for (size_t i = 1; i < stamps.size(); ++i) periods.push_back(stamps[i] - stamps[i - 1]);
    const double mean = (stamps.back() - stamps.front()) / (stamps.size() - 1);
    std::sort(periods.begin(), periods.end());
    st.counters["mean_ms"] = mean;
    st.counters["mean_err_pct"] = 100 * (mean - interval_ms) / interval_ms;
    st.counters["p99_ms"] = periods[static_cast<size_t>(0.99 * (periods.size() - 1))];
    st.counters["max_ms"] = periods.back();
    st.counters["missed"] = static_cast<double>(timer.MissedTicks());
  }
}
BENCHMARK(BM_SamplingPeriod)
    ->Args({1, 1000})
    ->Args({10, 1000})
    ->Args({100, 200})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

}  // namespace
