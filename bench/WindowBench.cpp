// Window benchmarks.
//
// Offscreen (labelled so): one full tick served and shown by the window
// (engine, hand-over, read-outs, indicator, chart, variable list) under the
// offscreen platform, where nothing reaches a screen, and the loop thread's
// period statistics alone. The period runs take real time: about 1 + 10 + 20 s.
//
// On screen: the real window as a user runs it, shown on an X server (an
// Xvfb started here, or the display named by PIDLAB_BENCH_DISPLAY), running
// the simulated loop (ref 2, sigma 0.1) for 30 s a case: at h = 1, 10 and
// 100 ms with logging; at 1 ms without; at 1 ms beside two busy processes,
// at real-time and at normal priority; and at 10 ms with the X server
// stopped for 2 s in the middle. The window runs in a child process of its
// own (a Qt application has one platform per process, and this one's is
// offscreen), which reports ticks served and missed, the tick periods taken
// on the loop thread, the CPU of the loop thread and of the window's thread,
// the chart's repaints and the longest time without one, and the log's lines
// against the ticks. Each case takes about 32 s.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "bench/QtApplication.h"
#include "engine/Board.h"
#include "loop/LoopThread.h"
#include "ui/ChartWidget.h"
#include "ui/SampleTimer.h"
#include "ui/Unit1.h"

namespace {

int64_t SteadyNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

struct PeriodStats {
  double mean_ms = 0, p99_ms = 0, max_ms = 0;
  bool ok = false;
};

// Intervals between consecutive tick times (ns).
PeriodStats Periods(const std::vector<int64_t>& stamps) {
  PeriodStats p;
  if (stamps.size() < 2) return p;
  std::vector<double> periods;
  for (size_t i = 1; i < stamps.size(); ++i) periods.push_back((stamps[i] - stamps[i - 1]) * 1e-6);
  p.mean_ms = (stamps.back() - stamps.front()) * 1e-6 / static_cast<double>(periods.size());
  std::sort(periods.begin(), periods.end());
  p.p99_ms = periods[static_cast<size_t>(0.99 * static_cast<double>(periods.size() - 1))];
  p.max_ms = periods.back();
  p.ok = true;
  return p;
}

void BM_WindowTick_Offscreen(benchmark::State& st) {
  NeedQtApplication();
  TForm1 form(std::make_unique<pidlab::NoBoard>(), VariantForBoard("VM110"));
  form.Timer1->Stop();
  form.show();
  form.State().Simulation = true;
  form.State().ref = 2;
  form.State().show_x = form.State().show_P = form.State().show_I = form.State().show_D = true;
  for (auto _ : st) form.Timer1Timer();
  QCoreApplication::processEvents();
  st.SetLabel("offscreen: nothing is painted on a screen");
}
BENCHMARK(BM_WindowTick_Offscreen);

// Period of the loop thread alone (simulated process, no window): mean, p99
// and max of the intervals between ticks, and the missed expiries, over
// `ticks` ticks.
void BM_SamplingPeriod(benchmark::State& st) {
  const int interval_ms = static_cast<int>(st.range(0));
  const int ticks = static_cast<int>(st.range(1));
  for (auto _ : st) {
    pidlab::ControllerState s;
    s.Simulation = true;
    pidlab::NoBoard board;
    pidlab::TickHooks hooks;
    pidlab::LoopShare share;
    pidlab::LoopThread loop(s, board, hooks, share);
    std::vector<int64_t> stamps;
    stamps.reserve(static_cast<size_t>(ticks) + 16);
    {
      std::lock_guard lock(share.mutex);
      loop.SetTickObserver([&] {
        if (stamps.size() < stamps.capacity()) stamps.push_back(SteadyNs());
      });
    }
    loop.Start(interval_ms);
    while (loop.ServedTicks() <= static_cast<uint64_t>(ticks)) usleep(interval_ms * 1000);
    loop.Halt();
    const PeriodStats p = Periods(stamps);
    st.counters["mean_ms"] = p.mean_ms;
    st.counters["mean_err_pct"] = 100 * (p.mean_ms - interval_ms) / interval_ms;
    st.counters["p99_ms"] = p.p99_ms;
    st.counters["max_ms"] = p.max_ms;
    st.counters["missed"] = static_cast<double>(loop.MissedTicks());
    st.counters["realtime"] = loop.GetScheduling() != pidlab::Scheduling::Normal;
  }
  st.SetLabel("loop thread alone");
}
BENCHMARK(BM_SamplingPeriod)
    ->Args({1, 1000})
    ->Args({10, 1000})
    ->Args({100, 200})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

// ---------------------------------------------------------------------------
// On screen.

constexpr const char* kWindowChildFlag = "--on-screen-window";
constexpr int kWarmUpMs = 2000;  // mapping, first full paint, fonts

// One on-screen case.
struct OnScreenCase {
  int h_ms = 10;
  int seconds = 30;
  bool logging = true;
  bool busy = false;             // two busy processes beside the window
  bool normal_priority = false;  // the loop thread put back to normal priority
  bool x_stop = false;           // the X server stopped for 2 s in the middle
};
constexpr int kXStopAtS = 14;  // seconds into the measurement
constexpr int kXStopS = 2;

// What the window process measured; sent to the benchmark as raw bytes, so
// that no number goes through a text conversion on the way.
struct OnScreenFigures {
  double seconds = 0;         // wall time of the measurement
  double served = 0;          // ticks run
  double missed = 0;          // expiries the loop could not serve
  double loop_cpu_s = 0;      // CPU of the loop thread
  double window_cpu_s = 0;    // CPU of the window's thread
  double period_mean_ms = 0;  // between consecutive served ticks, on the loop thread
  double period_p99_ms = 0;
  double period_max_ms = 0;
  double chart_paints = 0;     // paint events of the chart widget: frames shown
  double max_paint_gap_s = 0;  // longest time without a chart paint
  double log_lines = -1;       // lines logged during the measurement
  bool realtime = false;
  bool ok = false;
};

double ThreadCpuSeconds() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + ts.tv_nsec * 1e-9;
}

// Integer texts through to_chars/from_chars: no locale on the way.
std::string IntText(long long v) {
  char buf[24];
  const auto r = std::to_chars(buf, buf + sizeof buf, v);
  return std::string(buf, r.ptr);
}

int ParseInt(const char* text) {
  int v = 0;
  std::from_chars(text, text + std::strlen(text), v);
  return v;
}

double StatCpuSeconds(const std::string& stat_path);

// Counts the paint events that reach one widget, and the longest gap between two.
class PaintCounter : public QObject {
 public:
  int count = 0;
  int64_t last_ns = 0;
  int64_t max_gap_ns = 0;
  bool eventFilter(QObject*, QEvent* e) override {
    if (e->type() == QEvent::Paint) {
      ++count;
      const int64_t now = SteadyNs();
      if (last_ns) max_gap_ns = std::max(max_gap_ns, now - last_ns);
      last_ns = now;
    }
    return false;
  }
};

class LogNamingForm : public TForm1 {
 public:
  LogNamingForm(const std::string& log)
      : TForm1(std::make_unique<pidlab::NoBoard>(), VariantForBoard("VM110")),
        log_(QString::fromStdString(log)) {}
  QString AskFileName(FileDialog, const QString&) override { return log_; }

 private:
  QString log_;
};

// The window process: argv = exe, flag, h in ms, seconds, logging, normal
// priority, log file. Writes one OnScreenFigures to standard output.
int RunOnScreenWindow(int argc, char** argv) {
  if (argc < 7) return 2;
  const int h_ms = ParseInt(argv[2]);
  const int seconds = ParseInt(argv[3]);
  const bool logging = ParseInt(argv[4]) != 0;
  const bool normal_priority = ParseInt(argv[5]) != 0;
  int qt_argc = 1;
  QApplication app(qt_argc, argv);
  LogNamingForm form(argv[6]);
  form.show();
  pidlab::LoopThread& loop = form.Loop();
  if (normal_priority) {
    sched_param normal{};
    sched_setscheduler(loop.ThreadId(), SCHED_OTHER, &normal);
  }
  // Set up as an operator would: simulated process, ref 2, sigma 0.1, h.
  form.SimuBox->setChecked(true);
  form.refEdit->setText(form.Num(2));
  form.refButton->click();
  form.SigmaEdit->setText(form.Num(0.1));
  form.SigmaButton->click();
  form.hEdit->setText(form.Num(h_ms / 1000.0));
  form.hButton->click();

  PaintCounter paints;
  form.PlotWin->installEventFilter(&paints);
  std::vector<int64_t> stamps;
  stamps.reserve(static_cast<size_t>(seconds) * (1000 / std::max(h_ms, 1)) + 1024);
  std::atomic<bool> measuring{false};
  {
    const TForm1::LoopHold hold(form);
    loop.SetTickObserver([&] {
      if (measuring.load(std::memory_order_relaxed) && stamps.size() < stamps.capacity())
        stamps.push_back(SteadyNs());
    });
  }
  const std::string loop_stat = "/proc/self/task/" + IntText(loop.ThreadId()) + "/stat";

  OnScreenFigures f;
  uint64_t served0 = 0, missed0 = 0;
  double loop_cpu0 = 0, window_cpu0 = 0;
  int paints0 = 0;
  int64_t start_ns = 0;
  QTimer::singleShot(kWarmUpMs, [&] {
    const TForm1::LoopHold hold(form);
    if (logging) form.StartLogButtonClick();
    served0 = loop.ServedTicks();
    missed0 = loop.MissedTicks();
    paints0 = paints.count;
    paints.max_gap_ns = 0;
    loop_cpu0 = StatCpuSeconds(loop_stat);
    window_cpu0 = ThreadCpuSeconds();
    start_ns = SteadyNs();
    measuring = true;
  });
  QTimer::singleShot(kWarmUpMs + seconds * 1000, [&] {
    const TForm1::LoopHold hold(form);
    measuring = false;
    f.seconds = (SteadyNs() - start_ns) * 1e-9;
    f.loop_cpu_s = StatCpuSeconds(loop_stat) - loop_cpu0;
    f.window_cpu_s = ThreadCpuSeconds() - window_cpu0;
    f.served = static_cast<double>(loop.ServedTicks() - served0);
    f.missed = static_cast<double>(loop.MissedTicks() - missed0);
    f.chart_paints = paints.count - paints0;
    f.max_paint_gap_s = paints.max_gap_ns * 1e-9;
    f.realtime = loop.GetScheduling() != pidlab::Scheduling::Normal && !normal_priority;
    if (logging) form.StartLogButtonClick();
    app.quit();
  });
  app.exec();

  if (logging) {
    std::ifstream in(argv[6]);
    f.log_lines = static_cast<double>(
        std::count(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>(), '\n'));
  }
  const PeriodStats p = Periods(stamps);
  f.period_mean_ms = p.mean_ms;
  f.period_p99_ms = p.p99_ms;
  f.period_max_ms = p.max_ms;
  f.ok = p.ok;
  const ssize_t n = ::write(STDOUT_FILENO, &f, sizeof f);
  return n == static_cast<ssize_t>(sizeof f) ? 0 : 1;
}

// CPU seconds (user + system) that a process or thread has used so far,
// from its /proc stat file; 0 when it cannot be read.
double StatCpuSeconds(const std::string& stat_path) {
  std::ifstream in(stat_path);
  std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const size_t close = stat.rfind(')');
  if (close == std::string::npos) return 0;
  // Fields after the command name, from field 3 (state) on; utime and stime
  // are fields 14 and 15, in clock ticks.
  std::vector<std::string> fields;
  std::string rest = stat.substr(close + 2);
  size_t pos = 0;
  while (pos < rest.size()) {
    const size_t space = rest.find(' ', pos);
    fields.push_back(rest.substr(pos, space == std::string::npos ? std::string::npos : space - pos));
    if (space == std::string::npos) break;
    pos = space + 1;
  }
  if (fields.size() < 13) return 0;
  long long utime = 0, stime = 0;
  std::from_chars(fields[11].data(), fields[11].data() + fields[11].size(), utime);
  std::from_chars(fields[12].data(), fields[12].data() + fields[12].size(), stime);
  return static_cast<double>(utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

double ProcessCpuSeconds(pid_t pid) {
  return StatCpuSeconds("/proc/" + IntText(pid) + "/stat");
}

// The 1-minute load average, for the figures' context.
double LoadAverage() {
  std::ifstream in("/proc/loadavg");
  std::string first;
  in >> first;
  double v = 0;
  std::from_chars(first.data(), first.data() + first.size(), v);
  return v;
}

// An Xvfb for the whole benchmark run, stopped when the process ends.
class XServer {
 public:
  static XServer& Get() {
    static XServer server;
    return server;
  }
  bool Ready() const { return !display_.empty(); }
  const std::string& Display() const { return display_; }
  pid_t Pid() const { return pid_; }
  ~XServer() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
  }

 private:
  XServer() {
    if (const char* given = std::getenv("PIDLAB_BENCH_DISPLAY"); given && *given) {
      display_ = given;
      return;
    }
    // Xvfb picks a free display number itself and writes it to the pipe
    // once it accepts connections.
    int fds[2];
    if (pipe(fds) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      prctl(PR_SET_PDEATHSIG, SIGTERM);  // no X server left behind by an interrupted run
      close(fds[0]);
      const int devnull = open("/dev/null", O_RDWR);
      dup2(devnull, STDOUT_FILENO);
      dup2(devnull, STDERR_FILENO);
      const std::string fd = IntText(fds[1]);
      execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1280x1024x24", "-nolisten", "tcp",
             static_cast<char*>(nullptr));
      _exit(127);
    }
    close(fds[1]);
    if (pid_ < 0) {
      close(fds[0]);
      return;
    }
    std::string number;
    char c;
    while (read(fds[0], &c, 1) == 1 && c != '\n') number += c;
    close(fds[0]);
    if (!number.empty()) display_ = ":" + number;
  }

  pid_t pid_ = -1;
  std::string display_;
};

// A process that keeps one core busy until it is killed.
pid_t StartBusyProcess() {
  const pid_t pid = fork();
  if (pid == 0) {
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    volatile unsigned long spin = 0;
    for (;;) spin = spin + 1;
  }
  return pid;
}

// Runs the window process on `display` and returns what it measured.
OnScreenFigures RunWindowProcess(const std::string& display, const OnScreenCase& c, pid_t x_pid) {
  OnScreenFigures f;
  int fds[2];
  if (pipe(fds) != 0) return f;
  char log_name[] = "/tmp/pidlab-bench-XXXXXX";
  const int log_fd = mkstemp(log_name);
  if (log_fd >= 0) close(log_fd);
  const pid_t pid = fork();
  if (pid == 0) {
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    close(fds[0]);
    dup2(fds[1], STDOUT_FILENO);
    close(fds[1]);
    setenv("DISPLAY", display.c_str(), 1);
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    const std::string h = IntText(c.h_ms), s = IntText(c.seconds), lg = IntText(c.logging),
                      np = IntText(c.normal_priority);
    execl("/proc/self/exe", "bench_window", kWindowChildFlag, h.c_str(), s.c_str(), lg.c_str(), np.c_str(),
          log_name, static_cast<char*>(nullptr));
    _exit(127);
  }
  close(fds[1]);
  if (pid < 0) {
    close(fds[0]);
    return f;
  }
  std::thread x_stopper;
  if (c.x_stop && x_pid > 0) {
    x_stopper = std::thread([x_pid] {
      std::this_thread::sleep_for(std::chrono::milliseconds(kWarmUpMs + kXStopAtS * 1000));
      kill(x_pid, SIGSTOP);
      std::this_thread::sleep_for(std::chrono::seconds(kXStopS));
      kill(x_pid, SIGCONT);
    });
  }
  size_t got = 0;
  auto* bytes = reinterpret_cast<char*>(&f);
  while (got < sizeof f) {
    const ssize_t n = read(fds[0], bytes + got, sizeof f - got);
    if (n <= 0) break;
    got += static_cast<size_t>(n);
  }
  close(fds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  if (x_stopper.joinable()) x_stopper.join();
  unlink(log_name);
  if (got != sizeof f || !WIFEXITED(status) || WEXITSTATUS(status) != 0) f.ok = false;
  return f;
}

void BM_Window_OnScreen(benchmark::State& st) {
  OnScreenCase c;
  c.h_ms = static_cast<int>(st.range(0));
  c.seconds = static_cast<int>(st.range(1));
  c.logging = st.range(2) != 0;
  c.busy = st.range(3) != 0;
  c.normal_priority = st.range(4) != 0;
  c.x_stop = st.range(5) != 0;
  XServer& x = XServer::Get();
  if (!x.Ready()) {
    st.SkipWithError("no X server: Xvfb could not be started");
    for (auto _ : st) {
    }
    return;
  }
  for (auto _ : st) {
    std::vector<pid_t> busy;
    if (c.busy)
      for (int i = 0; i < 2; ++i) busy.push_back(StartBusyProcess());
    const double load = LoadAverage();
    const double x_cpu0 = x.Pid() > 0 ? ProcessCpuSeconds(x.Pid()) : 0;
    const OnScreenFigures f = RunWindowProcess(x.Display(), c, x.Pid());
    const double x_cpu = x.Pid() > 0 ? ProcessCpuSeconds(x.Pid()) - x_cpu0 : 0;
    for (pid_t b : busy) {
      kill(b, SIGKILL);
      waitpid(b, nullptr, 0);
    }
    if (!f.ok || f.seconds <= 0 || f.served <= 0) {
      st.SkipWithError("the window process failed");
      break;
    }
    const double due = f.served + f.missed;
    st.counters["served_pct"] = 100 * f.served / due;
    st.counters["missed"] = f.missed;
    st.counters["mean_ms"] = f.period_mean_ms;
    st.counters["p99_ms"] = f.period_p99_ms;
    st.counters["max_ms"] = f.period_max_ms;
    st.counters["loop_cpu_pct"] = 100 * f.loop_cpu_s / f.seconds;
    st.counters["window_cpu_pct"] = 100 * f.window_cpu_s / f.seconds;
    st.counters["frames_per_s"] = f.chart_paints / f.seconds;
    st.counters["max_frame_gap_s"] = f.max_paint_gap_s;
    if (c.logging) st.counters["log_lines_missing"] = f.served - f.log_lines;
    st.counters["realtime"] = f.realtime;
    // The X server's share, which a real desktop pays too (compositing).
    st.counters["xserver_cpu_pct"] = 100 * x_cpu / f.seconds;
    st.counters["load1"] = load;
  }
  std::string label = "on screen: X server " + x.Display();
  if (c.logging) label += ", logging";
  if (c.busy) label += ", two busy processes";
  if (c.normal_priority) label += ", normal priority";
  if (c.x_stop) label += ", X stopped 2 s";
  st.SetLabel(label);
}
// h_ms, seconds, logging, busy, normal priority, X stopped
BENCHMARK(BM_Window_OnScreen)
    ->ArgNames({"h_ms", "s", "log", "busy", "normal", "xstop"})
    ->Args({1, 30, 1, 0, 0, 0})
    ->Args({10, 30, 1, 0, 0, 0})
    ->Args({100, 30, 1, 0, 0, 0})
    ->Args({1, 30, 0, 0, 0, 0})
    ->Args({1, 30, 1, 1, 0, 0})
    ->Args({1, 30, 1, 1, 1, 0})
    ->Args({10, 30, 1, 0, 0, 1})
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 2 && std::strcmp(argv[1], kWindowChildFlag) == 0) return RunOnScreenWindow(argc, argv);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
