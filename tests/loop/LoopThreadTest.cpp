// The loop thread: its schedule and counts, the hand-over to the window under
// concurrent handler changes, the halt on every way out, and the board's
// watchdog when the loop falls silent. Run under ThreadSanitizer by make test.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "board/Board.h"
#include "board/usb/UsbBoardDriver.h"
#include "board/usb/VirtualBoard.h"
#include "engine/ControllerState.h"
#include "engine/ProcessModel.h"
#include "loop/LoopThread.h"
#include "loop/WindowTickHooks.h"
#include "tests/common/Eventually.h"

namespace pidlab {
namespace {

using namespace std::chrono_literals;

// Every count the loop wrote, read by the test thread while the loop writes.
class RecordingBoard : public Board {
 public:
  int32_t OpenBoard(OpenMode) override { return 0; }
  BoardInputs ReadInputs() override { return {}; }
  void WriteOutput(int32_t count) override {
    std::lock_guard lock(mu);
    writes.push_back(count);
  }
  void Shutdown() override {
    std::lock_guard lock(mu);
    writes.push_back(0);
    shut_down = true;
  }
  std::vector<int32_t> Writes() {
    std::lock_guard lock(mu);
    return writes;
  }
  std::mutex mu;
  std::vector<int32_t> writes;
  bool shut_down = false;
};

// A loop on the simulated process with the window program's tick steps.
struct Loop {
  explicit Loop(Board& board) : hooks(share), thread(s, board, hooks, share) {}
  ControllerState s;
  LoopShare share;
  WindowTickHooks hooks;
  LoopThread thread;
};

TEST(LoopThread, EachServeIsOneTickAndTheRestAreCountedAsMissed) {
  RecordingBoard board;
  Loop loop(board);
  loop.s.Simulation = true;
  const struct {
    uint64_t expirations;
    uint64_t served, missed;
  } steps[] = {{1, 1, 0}, {0, 1, 0}, {4, 2, 3}, {1, 3, 3}, {10, 4, 12}};
  for (const auto& step : steps) {
    loop.thread.Serve(step.expirations);
    EXPECT_EQ(loop.thread.ServedTicks(), step.served) << step.expirations;
    EXPECT_EQ(loop.thread.MissedTicks(), step.missed) << step.expirations;
  }
  // Missed periods are never made up: the time moved by one h per tick.
  EXPECT_NEAR(loop.s.t, 4 * 0.1, 1e-12);
}

TEST(LoopThread, TicksOnItsScheduleUntilStopped) {
  RecordingBoard board;
  Loop loop(board);
  loop.thread.Start(1);
  EXPECT_EQ(loop.thread.IntervalMs(), 1);
  ASSERT_TRUE(Eventually([&] { return loop.thread.ServedTicks() >= 20; }));
  loop.thread.Stop();
  const uint64_t at_stop = loop.thread.ServedTicks();
  std::this_thread::sleep_for(30ms);
  EXPECT_LE(loop.thread.ServedTicks(), at_stop + 1);  // a tick under way may end
  // Not simulating: every tick wrote the board.
  EXPECT_GE(board.Writes().size(), 20u);
}

// The timer may get descriptor 0 (a program started with stdin closed): it
// must stop at Stop and be closed at the end like any other.
TEST(LoopThread, ATimerOnDescriptorZeroStopsAndIsClosed) {
  RecordingBoard board;
  ControllerState s;
  LoopShare share;
  WindowTickHooks hooks(share);
  const int saved_stdin = ::dup(0);
  ASSERT_GE(saved_stdin, 0);
  ::close(0);
  {
    LoopThread loop(s, board, hooks, share);
    char target[64] = {};
    const ssize_t n = ::readlink("/proc/self/fd/0", target, sizeof target - 1);
    const bool timer_on_zero = n > 0 && std::string(target).find("timerfd") != std::string::npos;
    if (timer_on_zero) {
      loop.Start(1);
      EXPECT_TRUE(Eventually([&] { return loop.ServedTicks() >= 5; }));
      loop.Stop();
      const uint64_t at_stop = loop.ServedTicks();
      std::this_thread::sleep_for(30ms);
      EXPECT_LE(loop.ServedTicks(), at_stop + 1) << "the loop ticks on after Stop";
    }
    if (!timer_on_zero) {
      ::dup2(saved_stdin, 0);
      ::close(saved_stdin);
      GTEST_SKIP() << "the timer did not get descriptor 0";
    }
  }
  EXPECT_EQ(::fcntl(0, F_GETFD), -1) << "descriptor 0 leaked";
  ::dup2(saved_stdin, 0);
  ::close(saved_stdin);
}

// The schedule runs at h itself, not at whole milliseconds: the tick's h is
// the real period. On the mean over a second and more of ticks, never on one.
TEST(LoopThread, TheMeanPeriodIsHAlsoWhereHIsNoWholeNumberOfMilliseconds) {
  for (const double h : {0.0015, 0.0025, 0.0125}) {
    SCOPED_TRACE(h);
    RecordingBoard board;
    Loop loop(board);
    {
      std::lock_guard lock(loop.share.mutex);
      loop.s.Simulation = true;
      loop.s.h = h;
    }
    const auto periods = static_cast<uint64_t>(std::llround(1.5 / h));
    const auto start = std::chrono::steady_clock::now();
    loop.thread.StartEvery(h);
    // Missed periods count: the schedule is absolute, so these are its periods.
    while (loop.thread.ServedTicks() + loop.thread.MissedTicks() < periods)
      std::this_thread::sleep_for(200us);
    const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    loop.thread.Halt();
    EXPECT_NEAR(elapsed / static_cast<double>(periods), h, 0.02 * h);
  }
}

TEST(LoopThread, SaysWhichSchedulingItGot) {
  RecordingBoard board;
  Loop loop(board);
  loop.thread.WaitUntilRunning();
  EXPECT_GT(loop.thread.ThreadId(), 0);
  const char* text = SchedulingText(loop.thread.GetScheduling());
  if (loop.thread.GetScheduling() == Scheduling::Normal)
    EXPECT_STREQ(text, "normal priority: see README");
  else
    EXPECT_STREQ(text, "real-time scheduling");
  EXPECT_STREQ(SchedulingText(Scheduling::RealTimeKit), "real-time scheduling");
}

TEST(LoopThread, WatchdogLimitIsHalfASecondOrFivePeriods) {
  const struct {
    int interval_ms;
    int limit_ms;
  } cases[] = {{1, 500}, {10, 500}, {100, 500}, {101, 505}, {1000, 5000}, {0, 500}};
  for (const auto& c : cases) EXPECT_EQ(WatchdogLimit(c.interval_ms).count(), c.limit_ms) << c.interval_ms;
}

// The window's side as TForm1 does it: take under the mutex, change the
// state under the mutex, never in the middle of a tick.
TEST(LoopHandover, EveryTickReachesTheWindowOnceAndInOrderWhileHandlersChangeTheState) {
  RecordingBoard board;
  Loop loop(board);
  {
    std::lock_guard lock(loop.share.mutex);
    loop.s.Simulation = true;
    loop.s.h = 0.001;
    loop.s.t_scale = 300;  // the pen moves every tick, and the sweep wraps often
  }
  loop.thread.Start(1);
  std::vector<ChartPlan> plans;
  uint64_t ticks = 0;
  TickHandover taken;
  const auto take = [&] {
    std::lock_guard lock(loop.share.mutex);
    loop.share.Take(taken);
    ticks += taken.ticks;
    plans.insert(plans.end(), taken.plans.begin(), taken.plans.end());
    EXPECT_EQ(taken.plans_dropped, 0u);
  };
  for (int round = 0; ticks < 300; ++round) {
    take();
    {
      std::lock_guard lock(loop.share.mutex);  // a handler's change
      loop.s.K = round % 2 ? 2 : 3;
      loop.s.ref = round % 3;
    }
    std::this_thread::sleep_for(1ms);
  }
  loop.thread.Stop();
  loop.thread.Halt();
  take();
  EXPECT_EQ(ticks, loop.thread.ServedTicks());
  ASSERT_EQ(plans.size(), ticks);
  // Each segment starts where the one before ended, unless the sweep wrapped.
  for (size_t i = 1; i < plans.size(); ++i)
    ASSERT_TRUE(plans[i].x0 == plans[i - 1].x1 || plans[i].x0 == 0) << i;
}

// The window's variable list shows the last tick's values: after several
// ticks, when they differ from those of the first.
TEST(LoopHandover, TheLatestValuesAreTheLastTicks) {
  RecordingBoard board;
  Loop loop(board);
  loop.s.Simulation = true;
  loop.s.ref = 2;
  Discretise(loop.s);  // the simulated process's coefficients, as at start-up
  loop.thread.Serve(1);
  TickHandover taken;
  {
    std::lock_guard lock(loop.share.mutex);
    loop.share.Take(taken);
  }
  const double first_e = taken.latest.e;
  for (int i = 0; i < 79; ++i) loop.thread.Serve(1);  // past the process's dead time
  {
    std::lock_guard lock(loop.share.mutex);
    loop.share.Take(taken);
  }
  EXPECT_EQ(taken.ticks, 79u);
  EXPECT_EQ(taken.latest.t_whole, 7);  // the 80th tick started at t = 7.9
  EXPECT_NE(taken.latest.e, first_e);
  EXPECT_NEAR(taken.latest.e, loop.s.ref - loop.s.y_f, 1e-9);
}

TEST(LoopHandover, AWindowAwayTooLongLosesTheOldestSegmentsOnly) {
  LoopShare share;
  std::lock_guard lock(share.mutex);
  const size_t pushed = LoopShare::kPlanCapacity + 5;
  for (size_t i = 0; i < pushed; ++i) {
    ChartPlan p;
    p.x0 = static_cast<int32_t>(i);
    share.PushPlan(p);
  }
  TickHandover taken;
  share.Take(taken);
  ASSERT_EQ(taken.plans.size(), LoopShare::kPlanCapacity);
  EXPECT_EQ(taken.plans_dropped, 5u);
  EXPECT_EQ(taken.plans.front().x0, 5);
  EXPECT_EQ(taken.plans.back().x0, static_cast<int32_t>(pushed - 1));
  share.Take(taken);
  EXPECT_TRUE(taken.plans.empty());
}

TEST(LoopHandover, AFullStepTestRecordEndsTheTestInTheTickAndTellsTheWindow) {
  RecordingBoard board;
  Loop loop(board);
  loop.s.Simulation = true;
  loop.s.st_running = true;
  loop.s.st_n = kStepTestCapacity - 1;
  loop.thread.Serve(1);
  EXPECT_FALSE(loop.s.st_running);
  EXPECT_EQ(loop.s.st_n, kStepTestCapacity);
  TickHandover taken;
  {
    std::lock_guard lock(loop.share.mutex);
    loop.share.Take(taken);
  }
  EXPECT_TRUE(taken.step_test_full);
  EXPECT_EQ(taken.ticks, 1u);
  loop.thread.Serve(1);
  {
    std::lock_guard lock(loop.share.mutex);
    loop.share.Take(taken);
  }
  EXPECT_FALSE(taken.step_test_full);
}

TEST(LoopHalt, EndsTheTicksThenSetsZeroVoltsAfterTheOwnersCleanUp) {
  RecordingBoard board;
  Loop loop(board);
  std::vector<std::string> order;
  bool held_in_cleanup = false;
  loop.thread.SetOnHalt([&] {
    held_in_cleanup = loop.share.mutex.HeldByThisThread();
    order.push_back(board.shut_down ? "after zero" : "before zero");
  });
  {
    std::lock_guard lock(loop.share.mutex);
    loop.s.Manual = true;
    loop.s.u_man = 4;
  }
  loop.thread.Start(1);
  ASSERT_TRUE(Eventually([&] { return loop.thread.ServedTicks() >= 5; }));
  loop.thread.Halt();
  const uint64_t served = loop.thread.ServedTicks();
  const std::vector<int32_t> writes = board.Writes();
  ASSERT_GE(writes.size(), 2u);
  EXPECT_EQ(writes[writes.size() - 2], 204);
  EXPECT_EQ(writes.back(), 0);
  EXPECT_EQ(order, std::vector<std::string>{"before zero"});
  EXPECT_TRUE(held_in_cleanup);
  loop.thread.Start(1);  // a halted loop stays halted
  std::this_thread::sleep_for(20ms);
  EXPECT_EQ(loop.thread.ServedTicks(), served);
  loop.thread.Halt();  // and a second halt does nothing more
  EXPECT_EQ(board.Writes().size(), writes.size());
}

TEST(LoopHalt, ReturnsAlsoWhenTheCallerHoldsTheMutex) {
  RecordingBoard board;
  Loop loop(board);
  loop.thread.Start(1);
  ASSERT_TRUE(Eventually([&] { return loop.thread.ServedTicks() >= 2; }));
  {
    // A fatal error inside a handler: the loop may be waiting for this mutex.
    std::lock_guard lock(loop.share.mutex);
    std::this_thread::sleep_for(5ms);
    loop.thread.Halt();
    EXPECT_EQ(board.Writes().back(), 0);
  }
}

// A tick that stalls (a hook that waits) while the board thread watches.
class StallingHooks : public TickHooks {
 public:
  std::atomic<bool> stall{false};
  std::atomic<bool> stalled{false};
  void UpdateVarList(ControllerState&, const TickValues&) override {
    if (!stall.load()) return;
    stalled = true;
    while (stall.load()) std::this_thread::sleep_for(1ms);
  }
};

// Simu on with a board open: the board gets 0 V (and heartbeats do not hide
// it); Simu off: the loop drives it again once it has read it.
TEST(LoopThread, SimulatingLeavesAnOpenBoardAtZeroVolts) {
  for (const auto model : {usb::VirtualBoard::Model::K8055, usb::VirtualBoard::Model::VM167}) {
    auto virtual_board = usb::VirtualBoard::Make(model);
    auto driver = model == usb::VirtualBoard::Model::K8055 ? usb::MakeK8055Driver(virtual_board)
                                                           : usb::MakeVM167Driver(virtual_board);
    ASSERT_EQ(driver->OpenBoard(OpenMode::AtStartup), 0);
    ControllerState s;
    s.Manual = true;
    s.u_man = 4;
    s.h = 0.01;
    LoopShare share;
    TickHooks hooks;
    LoopThread loop(s, *driver, hooks, share);
    loop.Start(10);
    ASSERT_TRUE(Eventually([&] { return virtual_board->OutputCount() == 204; }));
    {
      std::lock_guard lock(share.mutex);
      s.Simulation = true;
    }
    EXPECT_TRUE(Eventually([&] { return virtual_board->OutputCount() == 0; }));
    EXPECT_EQ(driver->Fault(), BoardFault::Idle);
    {
      std::lock_guard lock(share.mutex);
      s.Simulation = false;
    }
    EXPECT_TRUE(Eventually([&] { return virtual_board->OutputCount() == 204; }));
    EXPECT_EQ(driver->Fault(), BoardFault::None);
    loop.Halt();
    EXPECT_EQ(virtual_board->OutputCount(), 0);
  }
}

TEST(LoopWatchdog, ASilentLoopGetsZeroVoltsFromTheBoardThreadAndTheReasonInTheStatus) {
  auto virtual_board = usb::VirtualBoard::Make(usb::VirtualBoard::Model::K8055);
  auto driver = usb::MakeK8055Driver(virtual_board);
  ASSERT_EQ(driver->OpenBoard(OpenMode::AtStartup), 0);
  ControllerState s;
  s.Manual = true;
  s.u_man = 4;
  s.h = 0.01;
  LoopShare share;
  StallingHooks hooks;
  LoopThread loop(s, *driver, hooks, share);
  loop.Start(10);
  ASSERT_TRUE(Eventually([&] { return virtual_board->OutputCount() == 204; }));
  EXPECT_EQ(driver->Fault(), BoardFault::None);

  hooks.stall = true;
  ASSERT_TRUE(Eventually([&] { return hooks.stalled.load(); }));
  const auto stalled_at = std::chrono::steady_clock::now();
  ASSERT_TRUE(Eventually([&] { return virtual_board->OutputCount() == 0; }));
  EXPECT_GE(std::chrono::steady_clock::now() - stalled_at, 400ms);  // not before the limit
  EXPECT_EQ(driver->Fault(), BoardFault::LoopStopped);
  EXPECT_STREQ(BoardStatusText(0, driver->Fault()),
               "Not ok! (the loop stopped: output held at 0 V; double-click to resume)");

  // The loop comes back: the board keeps 0 V until the operator opens it again.
  hooks.stall = false;
  const uint64_t served = loop.ServedTicks();
  ASSERT_TRUE(Eventually([&] { return loop.ServedTicks() > served + 5; }));
  EXPECT_EQ(virtual_board->OutputCount(), 0);
  ASSERT_EQ(driver->OpenBoard(OpenMode::Again), 0);
  EXPECT_EQ(driver->Fault(), BoardFault::None);
  EXPECT_TRUE(Eventually([&] { return virtual_board->OutputCount() == 204; }));

  // Stopped on purpose, the loop is not watched.
  loop.Stop();
  std::this_thread::sleep_for(700ms);
  EXPECT_EQ(driver->Fault(), BoardFault::None);
  EXPECT_EQ(virtual_board->OutputCount(), 204);
  loop.Halt();
  EXPECT_EQ(virtual_board->OutputCount(), 0) << "Halt returns once the board has 0 V";
}

}  // namespace
}  // namespace pidlab
