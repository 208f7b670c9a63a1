// Cost of the strip chart's share of a tick: one step with all seven traces,
// with and without a time label, and a whole simulated tick that draws the
// chart. The chart runs inside the sampling timer, so these add directly to
// the window's tick.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QByteArray>
#include <memory>

#include "bench/QtApplication.h"
#include "engine/EngineStartup.h"
#include "engine/SampleTick.h"
#include "engine/SettingRules.h"
#include "ui/StripChart.h"

using namespace pidlab;

namespace {

std::unique_ptr<ControllerState> AllTracesShown() {
  auto s = std::make_unique<ControllerState>();
  s->show_x = s->show_z = s->show_P = s->show_I = s->show_D = true;
  return s;
}

// Arg 1: the step writes a time label (second 20 at 3 pixels/s); arg 0: not.
void BM_DrawChartStep(benchmark::State& st) {
  NeedQtApplication();
  StripChart chart;
  auto s = AllTracesShown();
  chart.ClearChart(s->bg_color);
  const bool label = st.range(0) != 0;
  s->t_plot = 100;  // column 300, mid-sweep
  s->t = label ? 20.0 : 20.5;
  // Two sets of values in turn, so that each trace is a short sloping line
  // every time (a few pixels, as in a running loop).
  int flip = 0;
  for (auto _ : st) {
    const double d = flip ? 0.2 : -0.2;
    s->y_prev = 1.0;
    s->y_f = 1.0 + d;
    s->u_prev = 3.0;
    s->u = 3.0 - d;
    s->x_sel_prev = 2.0;
    s->x = 2.0 + d;
    s->z_sel_prev = 2.5;
    s->ref = 2.5 - d;
    s->u_P = 1.5 + d;
    s->u_I = 0.5 - d;
    s->u_D = 4.0 + d;
    s->t_plot = 100;
    benchmark::DoNotOptimize(chart.DrawChartStep(*s, 20));
    flip ^= 1;
  }
}
BENCHMARK(BM_DrawChartStep)->Arg(0)->Arg(1);

class ChartOnly : public TickHooks {
 public:
  explicit ChartOnly(StripChart& chart) : chart_(chart) {}
  void DrawChartStep(ControllerState& s, const TickValues& tv) override {
    benchmark::DoNotOptimize(chart_.DrawChartStep(s, tv.t_whole));
  }

 private:
  StripChart& chart_;
};

// A simulated loop with every trace shown; a label every 20 s, wraps included.
void BM_SampleTickWithChart(benchmark::State& st) {
  NeedQtApplication();
  StripChart chart;
  auto s = AllTracesShown();
  NoBoard board;
  StartEngine(*s, board, 12345u);
  SetSimulation(*s, true, {1, 1, 2, 0.25});
  SetSigma(*s, 0.1);
  SetRef(*s, 2);
  chart.ClearChart(s->bg_color);
  ChartOnly hooks(chart);
  for (auto _ : st) {
    SampleTick(*s, board, hooks);
    benchmark::DoNotOptimize(s->u);
  }
}
BENCHMARK(BM_SampleTickWithChart);

}  // namespace
