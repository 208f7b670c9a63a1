#pragma once
// The one place where the loop thread and the window meet.
//
// The loop thread runs every tick with `mutex` held; the window holds it only
// for a handler's change to the ControllerState and to take what the ticks
// handed over. Everything below marked "guarded" is read and written only
// with `mutex` held, the ControllerState that the loop ticks included. What
// is not guarded is atomic or an eventfd, and said so.
//
// Hand-over: each tick appends its chart plan and its signals (TickSample),
// records its tick values and
// what the window must act on (a full step-test record, a failed log write).
// Then it wakes the window through an eventfd, at most once until the window
// re-arms the wake: the loop never waits on the window, and a window that is
// slow (a stalled X server) finds every tick's plan when it comes back, up to
// kPlanCapacity of them.

#include <atomic>
#include <cstdint>
#include <vector>

#include "display/ChartPlan.h"
#include "engine/TickHooks.h"
#include "loop/LoopMutex.h"

namespace pidlab {

// What the ticks since the window's last take left for it.
struct TickHandover {
  uint64_t ticks = 0;               // ticks run since the last take
  TickValues latest;                // the last tick's values
  bool reference_moved = false;     // a tick ran the automatic reference
  bool step_test_full = false;      // the record filled: stop and analyse it
  bool log_failed = false;          // a log write failed and closed the log
  uint64_t plans_dropped = 0;       // chart plans lost to a window away too long
  std::vector<ChartPlan> plans;     // oldest first
  std::vector<TickSample> samples;  // one per plan, same order
};

class LoopShare {
 public:
  // Chart plans held for a window that does not take them: 16384 ticks,
  // 16 s at h = 1 ms, well beyond a stalled X server's usual seconds.
  static constexpr size_t kPlanCapacity = 16384;

  LoopShare();
  ~LoopShare();
  LoopShare(const LoopShare&) = delete;
  LoopShare& operator=(const LoopShare&) = delete;

  LoopMutex mutex;

  // --- the tick's side (guarded) ---
  void PushPlan(const ChartPlan& plan, const TickSample& sample = {});
  void NoteTick(const TickValues& tv);
  void NoteReferenceMoved() { pending_.reference_moved = true; }
  void NoteStepTestFull() { pending_.step_test_full = true; }
  void NoteLogFailed() { pending_.log_failed = true; }

  // --- the window's side (guarded) ---
  // Moves everything pending into `out` (its plan vector keeps its capacity)
  // and starts afresh.
  void Take(TickHandover& out);
  bool Pending() const { return pending_.ticks > 0 || count_ > 0; }

  // --- wake (not guarded) ---
  // After a tick, outside the mutex: wakes the window once until it re-arms.
  void Wake();
  // The window's side: the descriptor to watch, and re-arming once it took.
  int WakeFd() const { return wake_fd_; }
  void ClearWake();  // reads the eventfd empty
  void ArmWake() { wake_armed_.store(true, std::memory_order_release); }

 private:
  TickHandover pending_;                 // guarded; its plans and samples stay empty, the rings hold them
  std::vector<ChartPlan> ring_;          // guarded, kPlanCapacity entries
  std::vector<TickSample> sample_ring_;  // guarded, beside ring_
  size_t head_ = 0;                      // guarded: index of the oldest plan
  size_t count_ = 0;                     // guarded
  int wake_fd_ = -1;
  std::atomic<bool> wake_armed_{true};
};

}  // namespace pidlab
