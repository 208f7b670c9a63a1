// Board benchmarks: what the native drivers cost the tick on the loop
// thread, against the virtual board with 0 and 10 ms of USB latency per
// packet. The virtual K8055 sends one input report per 10 ms polling
// interval, as the real low-speed HID board does.
//
// - BoardCalls: ReadInputs + WriteOutput, the two calls of one tick.
// - InputAge: how old the newest input is when a tick at h = 10 ms reads it
//   (mean, p99), 500 ticks, about 5 s a case.
// - OutputLatency: from the tick's WriteOutput to the count on the board
//   (mean, p95, max), 300 ticks at h = 10 ms, no USB latency: what the
//   driver adds (goal: under 1 ms on both boards).
// - WindowTick: one full window tick on the board path, next to the same
//   tick on the simulator (offscreen).
// - SamplingPeriod: the window's loop thread at h = 10 ms running the loop
//   on the board path for 1000 ticks (about 10 s a case), next to the same
//   run on the simulator.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <algorithm>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include "bench/QtApplication.h"
#include "board/usb/UsbBoardDriver.h"
#include "board/usb/VirtualBoard.h"
#include "loop/LoopThread.h"
#include "ui/Unit1.h"

namespace {

using namespace std::chrono_literals;
using pidlab::usb::VirtualBoard;

// range 0: 0 K8055, 1 VM167; range 1: latency per packet, ms (-1: simulator).
VirtualBoard::Model ModelOf(const benchmark::State& st) {
  return st.range(0) == 0 ? VirtualBoard::Model::K8055 : VirtualBoard::Model::VM167;
}

struct OpenedBoard {
  std::shared_ptr<VirtualBoard> board;
  std::unique_ptr<pidlab::usb::UsbBoardDriver> driver;
};

OpenedBoard Open(VirtualBoard::Model model, int latency_ms) {
  OpenedBoard b;
  b.board = VirtualBoard::Make(model);
  b.driver = model == VirtualBoard::Model::K8055 ? pidlab::usb::MakeK8055Driver(b.board)
                                                 : pidlab::usb::MakeVM167Driver(b.board);
  b.driver->OpenBoard(pidlab::OpenMode::AtStartup);
  b.board->SetLatency(std::chrono::milliseconds(latency_ms));
  return b;
}

const char* Label(const benchmark::State& st) {
  return st.range(0) == 0 ? "K8055" : "VM167";
}

void BM_BoardCalls(benchmark::State& st) {
  OpenedBoard b = Open(ModelOf(st), static_cast<int>(st.range(1)));
  int32_t count = 0;
  for (auto _ : st) {
    benchmark::DoNotOptimize(b.driver->ReadInputs());
    b.driver->WriteOutput(count++ & 255);
  }
  st.SetLabel(Label(st));
}
BENCHMARK(BM_BoardCalls)->ArgNames({"board", "latency_ms"})->ArgsProduct({{0, 1}, {0, 10}});

void BM_InputAge(benchmark::State& st) {
  OpenedBoard b = Open(ModelOf(st), static_cast<int>(st.range(1)));
  constexpr int kTicks = 500;
  for (auto _ : st) {
    std::vector<double> ages;
    ages.reserve(kTicks);
    auto next = std::chrono::steady_clock::now();
    for (int i = 0; i < kTicks; ++i) {
      next += 10ms;
      std::this_thread::sleep_until(next);
      const auto in = b.driver->ReadInputsTimed();
      ages.push_back(
          std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - in.received).count());
      b.driver->WriteOutput(i & 255);
    }
    double sum = 0;
    for (double a : ages) sum += a;
    std::sort(ages.begin(), ages.end());
    st.counters["age_mean_ms"] = sum / kTicks;
    st.counters["age_p99_ms"] = ages[static_cast<size_t>(0.99 * (kTicks - 1))];
    st.counters["age_max_ms"] = ages.back();
  }
  st.SetLabel(Label(st));
}
BENCHMARK(BM_InputAge)
    ->ArgNames({"board", "latency_ms"})
    ->ArgsProduct({{0, 1}, {0, 10}})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

void BM_OutputLatency(benchmark::State& st) {
  OpenedBoard b = Open(ModelOf(st), 0);
  constexpr int kTicks = 300;
  // The loop reads before it writes: after an open, counts are taken only
  // once it has read the board afresh.
  while (b.driver->ReadInputs().held) std::this_thread::sleep_for(1ms);
  for (auto _ : st) {
    std::vector<double> delays;
    delays.reserve(kTicks);
    auto next = std::chrono::steady_clock::now();
    for (int i = 0; i < kTicks; ++i) {
      next += 10ms;
      std::this_thread::sleep_until(next);
      (void)b.driver->ReadInputs();
      const int32_t count = 1 + i % 200;  // differs from the tick before
      const auto written = std::chrono::steady_clock::now();
      b.driver->WriteOutput(count);
      while (b.board->OutputCount() != count) {
        if (std::chrono::steady_clock::now() - written > 1s) break;
      }
      delays.push_back(
          std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - written).count());
    }
    double sum = 0;
    for (double d : delays) sum += d;
    std::sort(delays.begin(), delays.end());
    st.counters["delay_mean_ms"] = sum / kTicks;
    st.counters["delay_p95_ms"] = delays[static_cast<size_t>(0.95 * (kTicks - 1))];
    st.counters["delay_max_ms"] = delays.back();
  }
  st.SetLabel(Label(st));
}
BENCHMARK(BM_OutputLatency)
    ->ArgNames({"board"})
    ->Arg(0)
    ->Arg(1)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

// The window on the virtual board (latency >= 0) or on the simulator (-1).
struct BenchWindow {
  std::shared_ptr<VirtualBoard> board;
  std::unique_ptr<TForm1> form;
  explicit BenchWindow(const benchmark::State& st) {
    NeedQtApplication();
    const bool simulate = st.range(1) < 0;
    const bool k8055 = st.range(0) == 0;
    std::unique_ptr<pidlab::Board> driver = std::make_unique<pidlab::NoBoard>();
    if (!simulate) {
      board = VirtualBoard::Make(ModelOf(st), {.km = 1, .T1 = 0.5, .T2 = 0.2, .tau = 0});
      board->SetLatency(std::chrono::milliseconds(st.range(1)));
      driver = k8055 ? pidlab::usb::MakeK8055Driver(board) : pidlab::usb::MakeVM167Driver(board);
    }
    form = std::make_unique<TForm1>(std::move(driver), VariantForBoard(k8055 ? "VM110" : "VM167"));
    form->Timer1->Stop();
    form->show();
    pidlab::ControllerState& s = form->State();
    s.Simulation = simulate;
    s.ref = 2;
    s.show_x = s.show_P = s.show_I = s.show_D = true;
  }
};

const char* WindowLabel(const benchmark::State& st) {
  if (st.range(1) < 0) return st.range(0) == 0 ? "VM110 window, simulator" : "VM167 window, simulator";
  return st.range(0) == 0 ? "VM110 window, virtual board" : "VM167 window, virtual board";
}

void BM_WindowTick(benchmark::State& st) {
  BenchWindow w(st);
  for (auto _ : st) w.form->Timer1Timer();
  QCoreApplication::processEvents();
  st.SetLabel(WindowLabel(st));
}
BENCHMARK(BM_WindowTick)->ArgNames({"board", "latency_ms"})->ArgsProduct({{0, 1}, {-1, 0, 10}});

void BM_SamplingPeriod(benchmark::State& st) {
  BenchWindow w(st);
  constexpr int kTicks = 1000;
  pidlab::LoopThread& loop = w.form->Loop();
  for (auto _ : st) {
    std::vector<int64_t> stamps;
    stamps.reserve(kTicks + 64);
    {
      const TForm1::LoopHold hold(*w.form);
      loop.SetTickObserver([&] {
        if (stamps.size() < stamps.capacity())
          stamps.push_back(std::chrono::duration_cast<std::chrono::nanoseconds>(
                               std::chrono::steady_clock::now().time_since_epoch())
                               .count());
      });
    }
    const uint64_t missed_before = loop.MissedTicks();
    const uint64_t served_before = loop.ServedTicks();
    w.form->Timer1->Start(0.01);
    // The loop ticks on its own thread; the window goes on taking its ticks.
    while (loop.ServedTicks() - served_before <= kTicks)
      QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    w.form->Timer1->Stop();
    {
      const TForm1::LoopHold hold(*w.form);
      loop.SetTickObserver(nullptr);
    }
    std::vector<double> periods;
    for (size_t i = 1; i < stamps.size(); ++i) periods.push_back((stamps[i] - stamps[i - 1]) * 1e-6);
    std::sort(periods.begin(), periods.end());
    st.counters["mean_ms"] = (stamps.back() - stamps.front()) * 1e-6 / static_cast<double>(periods.size());
    st.counters["p99_ms"] = periods[static_cast<size_t>(0.99 * static_cast<double>(periods.size() - 1))];
    st.counters["max_ms"] = periods.back();
    st.counters["missed"] = static_cast<double>(loop.MissedTicks() - missed_before);
  }
  st.SetLabel(WindowLabel(st));
}
BENCHMARK(BM_SamplingPeriod)
    ->ArgNames({"board", "latency_ms"})
    ->ArgsProduct({{0, 1}, {-1, 10}})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

}  // namespace
