#include "loop/LoopThread.h"

#include <poll.h>
#include <sched.h>
#include <sys/eventfd.h>
#include <sys/syscall.h>
#include <sys/timerfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <ctime>

#include "engine/SampleTick.h"
#include "engine/SettingRules.h"
#include "loop/Guardian.h"

namespace pidlab {

const char* SchedulingText(Scheduling s) {
  return s == Scheduling::Normal ? "normal priority: see README" : "real-time scheduling";
}

std::chrono::milliseconds WatchdogLimit(int interval_ms) {
  return std::chrono::milliseconds(std::max(500, 5 * std::max(interval_ms, 1)));
}

LoopThread::LoopThread(ControllerState& s, Board& board, TickHooks& hooks, LoopShare& share)
    : s_(s), board_(board), hooks_(hooks), share_(share) {
  timer_fd_ = timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC);
  quit_fd_ = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  thread_ = std::thread(&LoopThread::Run, this);
}

LoopThread::~LoopThread() {
  Halt();
  // Left running by a Halt that could not wait for it; it ticks no more.
  if (thread_.joinable()) thread_.join();
  if (timer_fd_ >= 0) ::close(timer_fd_);
  if (quit_fd_ >= 0) ::close(quit_fd_);
}

void LoopThread::WaitUntilRunning() const {
  while (!running_.load(std::memory_order_acquire)) running_.wait(false, std::memory_order_acquire);
}

void LoopThread::Start(std::chrono::nanoseconds period) {
  period = std::max<std::chrono::nanoseconds>(period, std::chrono::milliseconds(1));
  const int interval_ms =
      static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(period).count());
  interval_ms_.store(interval_ms, std::memory_order_relaxed);
  board_.ArmWatchdog(WatchdogLimit(interval_ms));
  if (timer_fd_ < 0) return;
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  const long long period_ns = period.count();
  itimerspec schedule{};
  schedule.it_interval.tv_sec = static_cast<time_t>(period_ns / 1000000000LL);
  schedule.it_interval.tv_nsec = static_cast<long>(period_ns % 1000000000LL);
  // Absolute first expiry: the schedule is now + k * period for ever after,
  // however late each tick is served.
  const long long first_ns = static_cast<long long>(now.tv_nsec) + period_ns;
  schedule.it_value.tv_sec = now.tv_sec + static_cast<time_t>(first_ns / 1000000000LL);
  schedule.it_value.tv_nsec = static_cast<long>(first_ns % 1000000000LL);
  timerfd_settime(timer_fd_, TFD_TIMER_ABSTIME, &schedule, nullptr);
}

void LoopThread::StartEvery(double h) {
  // h as the tick uses it, to the nanosecond: 1.5 ms is 1.5 ms, not 1.
  const double seconds = RuleH(h);
  const double ns = std::min(seconds * 1e9, 1e15);  // beyond any h a setting allows
  Start(std::chrono::nanoseconds(static_cast<long long>(std::llround(ns))));
}

void LoopThread::Stop() {
  board_.ArmWatchdog(std::chrono::milliseconds(0));
  if (timer_fd_ < 0) return;
  itimerspec off{};
  timerfd_settime(timer_fd_, 0, &off, nullptr);
}

void LoopThread::Serve(uint64_t expirations) {
  if (expirations == 0) return;
  bool ticked = false;
  {
    const LoopMutex::Guard hold(share_.mutex);
    if (!halted_ticks_) {
      Tick();
      ticked = true;
    }
  }
  if (!ticked) return;
  served_.fetch_add(1, std::memory_order_relaxed);
  missed_.fetch_add(expirations - 1, std::memory_order_relaxed);
  share_.Wake();
}

void LoopThread::FollowSimulation() {
  if (s_.Simulation == board_idle_) return;
  board_idle_ = s_.Simulation;
  board_.SetIdle(board_idle_);
}

void LoopThread::Tick() {
  FollowSimulation();
  SampleTick(s_, board_, hooks_);
  board_.Heartbeat();
  if (observer_) observer_();
}

void LoopThread::Run() {
  tid_.store(static_cast<pid_t>(syscall(SYS_gettid)), std::memory_order_release);
  sched_param param{};
  param.sched_priority = kLoopPriority;
  // Root, CAP_SYS_NICE or an RLIMIT_RTPRIO of at least kLoopPriority; the
  // window may still get it through RealtimeKit when this is refused.
  // A child the program starts does not inherit it.
  if (sched_setscheduler(0, SCHED_FIFO | SCHED_RESET_ON_FORK, &param) == 0)
    scheduling_.store(Scheduling::RealTime, std::memory_order_relaxed);
  running_.store(true, std::memory_order_release);
  running_.notify_all();

  pollfd fds[2] = {{timer_fd_, POLLIN, 0}, {quit_fd_, POLLIN, 0}};
  for (;;) {
    const int n = poll(fds, 2, -1);
    if (n < 0) {
      if (errno == EINTR) continue;
      break;
    }
    if (fds[1].revents != 0) break;
    if (fds[0].revents & POLLIN) {
      uint64_t expirations = 0;
      if (::read(timer_fd_, &expirations, sizeof expirations) == static_cast<ssize_t>(sizeof expirations))
        Serve(expirations);
    }
  }
}

void LoopThread::Halt() {
  std::lock_guard halt_lock(halt_mu_);
  if (halted_) return;
  halted_ = true;
  const bool holding = share_.mutex.HeldByThisThread();
  if (thread_.joinable()) {
    const uint64_t one = 1;
    [[maybe_unused]] const ssize_t n = ::write(quit_fd_, &one, sizeof one);
    // A thread that holds the mutex (a fatal error inside a handler) cannot
    // wait for a tick that waits for the mutex; the tick finds the loop
    // halted and the thread ends by itself.
    if (!holding && thread_.get_id() != std::this_thread::get_id()) thread_.join();
  }
  const auto finish = [&] {
    halted_ticks_ = true;
    if (on_halt_) on_halt_();
    board_.ArmWatchdog(std::chrono::milliseconds(0));
    board_.Shutdown();
    ReleaseGuardian();  // the board is at 0 V: nothing left for it to do
  };
  const LoopMutex::Guard hold(share_.mutex);
  finish();
}

}  // namespace pidlab
