// Window benchmarks.
//
// Offscreen (labelled so): one full window tick (engine, read-outs,
// indicator, chart, variable list) under the offscreen platform, where
// nothing reaches a screen, and the sampling timer's period statistics on an
// idle event loop. The period runs take real time: about 1 + 10 + 20 s.
//
// On screen: the real window as a user runs it, shown on an X server (an
// Xvfb started here, or the display named by PIDLAB_BENCH_DISPLAY), running
// the simulated loop (ref 2, sigma 0.1) at h = 1, 10 and 100 ms for 20 s each.
// The window runs in a child process of its own (a Qt application has one
// platform per process, and this one's is offscreen), which reports ticks
// served and missed, its CPU time from getrusage, the tick periods and the
// chart's repaints. Each case takes about 22 s.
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
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "bench/QtApplication.h"
#include "ui/ChartWidget.h"
#include "ui/SampleTimer.h"
#include "ui/Unit1.h"

namespace {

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
  st.SetLabel("offscreen, empty event loop");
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

// What the window process measured; sent to the benchmark as raw bytes, so
// that no number goes through a text conversion on the way.
struct OnScreenFigures {
  double seconds = 0;         // wall time of the measurement
  double served = 0;          // ticks run
  double missed = 0;          // expiries the loop could not serve
  double cpu_s = 0;           // user + system CPU of the window process
  double period_mean_ms = 0;  // between consecutive served ticks
  double period_p99_ms = 0;
  double period_max_ms = 0;
  double chart_paints = 0;  // paint events of the chart widget: frames shown
  bool ok = false;
};

double CpuSeconds() {
  rusage ru{};
  getrusage(RUSAGE_SELF, &ru);
  return ru.ru_utime.tv_sec + ru.ru_utime.tv_usec * 1e-6 + ru.ru_stime.tv_sec + ru.ru_stime.tv_usec * 1e-6;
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

// Counts the paint events that reach one widget.
class PaintCounter : public QObject {
 public:
  int count = 0;
  bool eventFilter(QObject*, QEvent* e) override {
    if (e->type() == QEvent::Paint) ++count;
    return false;
  }
};

// The window process: argv = exe, flag, h in ms, seconds. Writes one
// OnScreenFigures to standard output.
int RunOnScreenWindow(int argc, char** argv) {
  if (argc < 4) return 2;
  const int h_ms = ParseInt(argv[2]);
  const int seconds = ParseInt(argv[3]);
  int qt_argc = 1;
  QApplication app(qt_argc, argv);
  TForm1 form(std::make_unique<pidlab::NoBoard>(), VariantForBoard("VM110"));
  form.show();
  // Set up as an operator would: simulated process, ref 2, sigma 0.1, h.
  form.SimuBox->setChecked(true);
  form.refEdit->setText(form.Num(2));
  form.refButtonClick();
  form.SigmaEdit->setText(form.Num(0.1));
  form.SigmaButtonClick();
  form.hEdit->setText(form.Num(h_ms / 1000.0));
  form.hButtonClick();

  PaintCounter paints;
  form.PlotWin->installEventFilter(&paints);
  QElapsedTimer clock;
  std::vector<double> stamps;
  stamps.reserve(static_cast<size_t>(seconds) * (1000 / std::max(h_ms, 1)) + 16);
  bool measuring = false;
  QObject::connect(form.Timer1, &SampleTimer::timeout, [&] {
    if (measuring) stamps.push_back(clock.nsecsElapsed() * 1e-6);
  });

  OnScreenFigures f;
  uint64_t served0 = 0, missed0 = 0;
  double cpu0 = 0;
  int paints0 = 0;
  QTimer::singleShot(kWarmUpMs, [&] {
    served0 = form.Timer1->ServedTicks();
    missed0 = form.Timer1->MissedTicks();
    paints0 = paints.count;
    cpu0 = CpuSeconds();
    clock.start();
    measuring = true;
  });
  QTimer::singleShot(kWarmUpMs + seconds * 1000, [&] {
    measuring = false;
    f.seconds = clock.nsecsElapsed() * 1e-9;
    f.cpu_s = CpuSeconds() - cpu0;
    f.served = static_cast<double>(form.Timer1->ServedTicks() - served0);
    f.missed = static_cast<double>(form.Timer1->MissedTicks() - missed0);
    f.chart_paints = paints.count - paints0;
    app.quit();
  });
  app.exec();

  std::vector<double> periods;
  for (size_t i = 1; i < stamps.size(); ++i) periods.push_back(stamps[i] - stamps[i - 1]);
  if (!periods.empty()) {
    f.period_mean_ms = (stamps.back() - stamps.front()) / static_cast<double>(periods.size());
    std::sort(periods.begin(), periods.end());
    f.period_p99_ms = periods[static_cast<size_t>(0.99 * static_cast<double>(periods.size() - 1))];
    f.period_max_ms = periods.back();
    f.ok = true;
  }
  const ssize_t n = ::write(STDOUT_FILENO, &f, sizeof f);
  return n == static_cast<ssize_t>(sizeof f) ? 0 : 1;
}

// CPU seconds (user + system) that a process has used so far, from
// /proc/<pid>/stat; 0 when it cannot be read.
double ProcessCpuSeconds(pid_t pid) {
  std::ifstream in("/proc/" + IntText(pid) + "/stat");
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

// Runs the window process on `display` and returns what it measured.
OnScreenFigures RunWindowProcess(const std::string& display, int h_ms, int seconds) {
  OnScreenFigures f;
  int fds[2];
  if (pipe(fds) != 0) return f;
  const pid_t pid = fork();
  if (pid == 0) {
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    close(fds[0]);
    dup2(fds[1], STDOUT_FILENO);
    close(fds[1]);
    setenv("DISPLAY", display.c_str(), 1);
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    const std::string h = IntText(h_ms), s = IntText(seconds);
    execl("/proc/self/exe", "bench_window", kWindowChildFlag, h.c_str(), s.c_str(),
          static_cast<char*>(nullptr));
    _exit(127);
  }
  close(fds[1]);
  if (pid < 0) {
    close(fds[0]);
    return f;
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
  if (got != sizeof f || !WIFEXITED(status) || WEXITSTATUS(status) != 0) f.ok = false;
  return f;
}

void BM_Window_OnScreen(benchmark::State& st) {
  const int h_ms = static_cast<int>(st.range(0));
  const int seconds = static_cast<int>(st.range(1));
  XServer& x = XServer::Get();
  if (!x.Ready()) {
    st.SkipWithError("no X server: Xvfb could not be started");
    for (auto _ : st) {
    }
    return;
  }
  for (auto _ : st) {
    const double load = LoadAverage();
    const double x_cpu0 = x.Pid() > 0 ? ProcessCpuSeconds(x.Pid()) : 0;
    const OnScreenFigures f = RunWindowProcess(x.Display(), h_ms, seconds);
    const double x_cpu = x.Pid() > 0 ? ProcessCpuSeconds(x.Pid()) - x_cpu0 : 0;
    if (!f.ok || f.seconds <= 0 || f.served <= 0) {
      st.SkipWithError("the window process failed");
      break;
    }
    const double due = f.served + f.missed;
    st.counters["ticks_per_s"] = f.served / f.seconds;
    st.counters["of_per_s"] = 1000.0 / h_ms;
    st.counters["served_pct"] = 100 * f.served / due;
    st.counters["missed"] = f.missed;
    st.counters["cpu_pct"] = 100 * f.cpu_s / f.seconds;
    st.counters["cpu_per_tick_ms"] = 1000 * f.cpu_s / f.served;
    st.counters["mean_ms"] = f.period_mean_ms;
    st.counters["p99_ms"] = f.period_p99_ms;
    st.counters["max_ms"] = f.period_max_ms;
    st.counters["frames_per_s"] = f.chart_paints / f.seconds;
    // The X server's share, which a real desktop pays too (compositing).
    st.counters["xserver_cpu_pct"] = 100 * x_cpu / f.seconds;
    st.counters["load1"] = load;
  }
  st.SetLabel("on screen: X server " + x.Display());
}
BENCHMARK(BM_Window_OnScreen)
    ->Args({1, 20})
    ->Args({10, 20})
    ->Args({100, 20})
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
