#pragma once
// The loop thread: runs the sample tick on an absolute schedule of period h
// (to the nanosecond, so that the tick's h is the real period also where h
// is no whole number of milliseconds), on a thread of its own, at real-time
// priority where the system grants it. The window only changes the schedule and the state
// (through LoopShare's mutex) and takes what the ticks hand over.
//
// The schedule is a timerfd armed at absolute times now + k * period: a tick
// served late does not move the next one, and periods that passed while the
// thread could not run are counted as missed, never made up in a burst.

#include <sys/types.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>

#include "engine/Board.h"
#include "engine/ControllerState.h"
#include "engine/TickHooks.h"
#include "loop/LoopShare.h"

namespace pidlab {

// What the loop thread got from the system.
enum class Scheduling {
  Normal,       // normal priority: ticks may be late on a busy machine
  RealTime,     // SCHED_FIFO, asked for by the thread itself
  RealTimeKit,  // SCHED_FIFO, granted by the desktop's RealtimeKit service
};
// "real-time scheduling" or "normal priority: see README".
const char* SchedulingText(Scheduling s);

// The real-time priority asked for: above the desktop's audio threads' usual
// 5..20 is not needed, and well below the kernel's own threads at 50 and up.
inline constexpr int kLoopPriority = 30;

// How long the loop may stay silent before the board's watchdog sets 0 V:
// max(0.5 s, 5 periods).
std::chrono::milliseconds WatchdogLimit(int interval_ms);

class LoopThread {
 public:
  // Ticks `s` with `board` and `hooks`; the hooks run inside the tick with
  // share.mutex held. The thread starts at once, with no schedule.
  LoopThread(ControllerState& s, Board& board, TickHooks& hooks, LoopShare& share);
  // Halt().
  ~LoopThread();
  LoopThread(const LoopThread&) = delete;
  LoopThread& operator=(const LoopThread&) = delete;

  // Starts (or restarts) the schedule: the first tick one period from now,
  // then at now + k * period. Also arms the board's watchdog. Callable from
  // any thread. The period is at least 1 ms.
  void Start(std::chrono::nanoseconds period);
  void Start(int interval_ms) { Start(std::chrono::milliseconds(interval_ms)); }
  // The schedule for a sampling period of h seconds (at least 1 ms).
  void StartEvery(double h);
  // No more ticks until the next Start; the watchdog is disarmed.
  void Stop();
  // The period in whole milliseconds (at least 1).
  int IntervalMs() const { return interval_ms_.load(std::memory_order_relaxed); }

  // What the schedule does when `expirations` periods passed since it was
  // last served: one tick, the rest counted as missed. The thread calls it;
  // tests call it on their own thread to run ticks on demand. Takes the mutex
  // unless the calling thread holds it already.
  void Serve(uint64_t expirations);
  uint64_t ServedTicks() const { return served_.load(std::memory_order_relaxed); }
  // Called on the ticking thread right after each served tick, with the
  // mutex held (benchmarks take the tick times here). Set it with the mutex
  // held; it must not allocate or wait.
  void SetTickObserver(std::function<void()> observer) { observer_ = std::move(observer); }
  uint64_t MissedTicks() const { return missed_.load(std::memory_order_relaxed); }

  // The end of the program, by any way out: the thread ends (a tick in
  // progress finishes first), `on_halt` runs (the owner closes its log), and
  // the board's output goes to 0 V; then the board is not used again.
  // Idempotent; safe from any thread but the loop thread itself, also while
  // the calling thread holds share.mutex.
  void Halt();
  void SetOnHalt(std::function<void()> on_halt) { on_halt_ = std::move(on_halt); }

  Scheduling GetScheduling() const { return scheduling_.load(std::memory_order_relaxed); }
  // Another way to real-time priority (RealtimeKit) succeeded for the thread.
  void NoteScheduling(Scheduling s) { scheduling_.store(s, std::memory_order_relaxed); }
  // The thread's kernel id, for a service that sets its priority; 0 until it runs.
  pid_t ThreadId() const { return tid_.load(std::memory_order_acquire); }
  // Waits until the thread has asked for its priority (tests and the window
  // read the outcome right after start-up).
  void WaitUntilRunning() const;

 private:
  void Run();
  void Tick();
  // The loop simulates or drives the board: the board is told on a change.
  void FollowSimulation();

  ControllerState& s_;
  Board& board_;
  TickHooks& hooks_;
  LoopShare& share_;
  std::function<void()> on_halt_;
  std::function<void()> observer_;  // guarded by share_.mutex
  int timer_fd_ = -1;
  int quit_fd_ = -1;
  std::atomic<int> interval_ms_{0};
  std::atomic<uint64_t> served_{0};
  std::atomic<uint64_t> missed_{0};
  std::atomic<Scheduling> scheduling_{Scheduling::Normal};
  std::atomic<pid_t> tid_{0};
  std::atomic<bool> running_{false};
  std::mutex halt_mu_;         // one Halt at a time
  bool halted_ = false;        // under halt_mu_
  bool halted_ticks_ = false;  // guarded by share_.mutex: no tick after the halt
  bool board_idle_ = false;    // guarded by share_.mutex: what the board was told
  std::thread thread_;
};

}  // namespace pidlab
