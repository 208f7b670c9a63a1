// The native drivers of both boards on the virtual board: what goes over the
// wire, the hand-over between the window thread and the board thread, and
// the board going away and coming back.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "board/Board.h"
#include "board/usb/UsbBoardDriver.h"
#include "board/usb/VirtualBoard.h"
#include "tests/common/Eventually.h"

namespace pidlab::usb {
namespace {

using namespace std::chrono_literals;
using Bytes = std::vector<uint8_t>;
using Model = VirtualBoard::Model;
using Clock = UsbBoardDriver::Clock;

struct BoardCase {
  Model model;
  const char* name;
  std::unique_ptr<UsbBoardDriver> (*make)(std::shared_ptr<UsbTransport>, DriverTiming);
  // Counts held on the five inputs and the volts the driver must give.
  VirtualBoard::Counts counts;
  std::vector<double> volts;  // y_meas, x, then xad3..xad5 on the VM167
  Bytes output_255;           // the packet that sets the control output to 255
  Bytes output_0;
};

void PrintTo(const BoardCase& c, std::ostream* os) {
  *os << c.name;
}

const BoardCase kK8055 = {Model::K8055,
                          "K8055",
                          &MakeK8055Driver,
                          {51, 255, 0, 0, 0},
                          {1.0, 5.0},
                          {5, 0, 0, 255, 0, 0, 0, 0},
                          {5, 0, 0, 0, 0, 0, 0, 0}};
const BoardCase kVM167 = {Model::VM167,
                          "VM167",
                          &MakeVM167Driver,
                          {1023, 512, 0, 1, 256},
                          {5.0, 512 * 5.0 / 1023, 0.0, 5.0 / 1023, 256 * 5.0 / 1023},
                          {3, 255, 0},  // set PWM: PWM 1 carries the count, PWM 2 stays 0
                          {3, 0, 0}};

std::vector<double> Volts(const BoardInputs& in, size_t channels) {
  std::vector<double> v = {in.y_meas, in.x, in.xad3, in.xad4, in.xad5};
  v.resize(channels);
  return v;
}

// The loop's read after an open: counts are taken only once it has read the
// board afresh.
void ReadFresh(UsbBoardDriver& d) {
  ASSERT_TRUE(Eventually([&] { return !d.ReadInputs().held; }));
}

// Writes the count and waits until the board has it.
bool Reaches(UsbBoardDriver& d, VirtualBoard& b, int32_t count) {
  d.WriteOutput(count);
  return Eventually([&] { return b.OutputCount() == count; });
}

class UsbDriverTest : public ::testing::TestWithParam<BoardCase> {
 protected:
  void SetUp() override { board = VirtualBoard::Make(GetParam().model); }
  std::unique_ptr<UsbBoardDriver> Driver(DriverTiming timing = {}) { return GetParam().make(board, timing); }
  BoardInputs Zero() const {
    BoardInputs in;
    in.has_extra_inputs = GetParam().model == Model::VM167;
    return in;
  }
  void ExpectZeroInputs(UsbBoardDriver& d) {
    const BoardInputs in = d.ReadInputs();
    EXPECT_EQ(Volts(in, 5), Volts(Zero(), 5));
    EXPECT_EQ(in.has_extra_inputs, Zero().has_extra_inputs) << "a missing board reads as zero counts";
  }
  std::shared_ptr<VirtualBoard> board;
};

TEST_P(UsbDriverTest, OpenReadsTheInputsOnceAndScalesEveryChannel) {
  const BoardCase& c = GetParam();
  board->HoldInputs(c.counts);
  auto driver = Driver();
  ASSERT_EQ(driver->OpenBoard(OpenMode::AtStartup), 0);
  EXPECT_EQ(driver->Fault(), BoardFault::None);
  EXPECT_STREQ(BoardStatusText(0, driver->Fault()), "Ok!");
  // Read during the open: there at once, before the board thread's first round.
  const BoardInputs in = driver->ReadInputs();
  const std::vector<double> got = Volts(in, c.volts.size());
  for (size_t k = 0; k < got.size(); ++k) EXPECT_DOUBLE_EQ(got[k], c.volts[k]) << "input " << k + 1;
  EXPECT_EQ(in.has_extra_inputs, c.model == Model::VM167);

  // New counts reach the window through the board thread.
  board->HoldInputs(VirtualBoard::Counts{0, 0, 0, 0, 0});
  EXPECT_TRUE(Eventually([&] { return driver->ReadInputs().y_meas == 0.0; }));
}

TEST_P(UsbDriverTest, FirstPacketsBringTheBoardToAKnownState) {
  auto driver = Driver();
  ASSERT_EQ(driver->OpenBoard(OpenMode::AtStartup), 0);
  const std::vector<Bytes> got = board->Received();
  ASSERT_GE(got.size(), 1u);
  if (GetParam().model == Model::K8055) {
    EXPECT_EQ(got[0], (Bytes{0, 0, 0, 0, 0, 0, 0, 0})) << "reset";
  } else {
    EXPECT_EQ(got[0], (Bytes{1})) << "read all five inputs";
  }
}

TEST_P(UsbDriverTest, OutputCountReachesTheBoardHeldToTheByte) {
  auto driver = Driver();
  ASSERT_EQ(driver->OpenBoard(OpenMode::AtStartup), 0);
  ReadFresh(*driver);
  const struct {
    int32_t count;
    int32_t on_board;
  } cases[] = {{200, 200}, {0, 0}, {255, 255}, {357, 255}, {-51, 0}, {127, 127}};
  for (const auto& c : cases) {
    driver->WriteOutput(c.count);
    EXPECT_TRUE(Eventually([&] { return board->OutputCount() == c.on_board; }))
        << "count " << c.count << " gave " << board->OutputCount();
  }
  // Only the control output moves: the packet carries the others as 0.
  driver->WriteOutput(255);
  ASSERT_TRUE(Eventually([&] { return board->OutputCount() == 255; }));
  const std::vector<Bytes> got = board->Received();
  EXPECT_NE(std::find(got.begin(), got.end(), GetParam().output_255), got.end());
}

TEST_P(UsbDriverTest, NeitherCallWaitsForTheTransfer) {
  // Every packet takes 300 ms: a call that waited on USB would find the
  // board already set when it returns.
  auto driver = Driver({.transfer_timeout = 2000ms, .round_period = 2ms, .silence_limit = 4000ms});
  board->HoldInputs(GetParam().counts);
  ASSERT_EQ(driver->OpenBoard(OpenMode::AtStartup), 0);
  ReadFresh(*driver);
  board->SetLatency(300ms);
  driver->WriteOutput(200);
  const BoardInputs in = driver->ReadInputs();
  EXPECT_NE(board->OutputCount(), 200) << "WriteOutput returned only after the packet arrived";
  EXPECT_DOUBLE_EQ(in.y_meas, GetParam().volts[0]) << "the newest input, at once";
  EXPECT_TRUE(Eventually([&] { return board->OutputCount() == 200; }));
}

// The tick hands over a count once per sampling period; it must reach the
// board then, not with the next input read. With reads a second apart, an
// output that waited for them would take up to a second.
TEST_P(UsbDriverTest, OutputsAndTheClosingZeroGoOutWithoutWaitingForARead) {
  auto driver = Driver({.round_period = 1000ms});
  ASSERT_EQ(driver->OpenBoard(OpenMode::AtStartup), 0);
  ReadFresh(*driver);
  for (const int32_t count : {200, 10, 255}) {
    const Clock::time_point handed = Clock::now();
    driver->WriteOutput(count);
    ASSERT_TRUE(Eventually([&] { return board->OutputCount() == count; }));
    EXPECT_LT(Clock::now() - handed, 500ms) << "count " << count;
  }
  const Clock::time_point closing = Clock::now();
  driver.reset();
  EXPECT_LT(Clock::now() - closing, 500ms) << "closing waited for the next read";
  EXPECT_EQ(board->OutputCount(), 0);
}

TEST_P(UsbDriverTest, ReadsComeOncePerRoundPeriod) {
  // Reads 250 ms apart: at most 7 fit in 1.5 s however the threads are
  // scheduled. Outputs handed over all the while wake the board thread but
  // must bring no read forward.
  auto driver = Driver({.round_period = 250ms});
  ASSERT_EQ(driver->OpenBoard(OpenMode::AtStartup), 0);
  Clock::time_point last = driver->ReadInputsTimed().received;
  int reads = 0;
  const Clock::time_point end = Clock::now() + 1500ms;
  for (int32_t i = 0; Clock::now() < end; ++i) {
    driver->WriteOutput(i % 256);
    const Clock::time_point received = driver->ReadInputsTimed().received;
    if (received != last) ++reads;
    last = received;
    std::this_thread::sleep_for(1ms);
  }
  EXPECT_GE(reads, 1) << "the board thread reads";
  EXPECT_LE(reads, 8) << "reads closer together than the round period";
}

TEST_P(UsbDriverTest, MissingBoardOrNoPermissionFailsTheOpenWithItsReason) {
  board->Unplug();
  auto driver = Driver();
  EXPECT_LT(driver->OpenBoard(OpenMode::AtStartup), 0);
  EXPECT_EQ(driver->Fault(), BoardFault::NotFound);
  EXPECT_STREQ(BoardStatusText(-1, driver->Fault()),
               "Not ok! (no board found: the loop holds until one answers)");
  ExpectZeroInputs(*driver);
  EXPECT_TRUE(driver->ReadInputs().held) << "the loop would run blind on zeros";
  driver->WriteOutput(100);  // nothing to send it to, nothing breaks

  board->Plug();
  board->DenyAccess(true);
  EXPECT_LT(driver->OpenBoard(OpenMode::Again), 0);
  EXPECT_EQ(driver->Fault(), BoardFault::NoPermission);
  EXPECT_STREQ(BoardStatusText(-1, driver->Fault()), "Not ok! (no permission: see man pidlab)");

  board->DenyAccess(false);
  EXPECT_EQ(driver->OpenBoard(OpenMode::Again), 0);
  EXPECT_EQ(driver->Fault(), BoardFault::None);
  // The count handed over while closed was worked out on no measurement.
  EXPECT_EQ(board->OutputCount(), 0);
  ReadFresh(*driver);
  EXPECT_TRUE(Reaches(*driver, *board, 100));
}

TEST_P(UsbDriverTest, UnplugReadsZeroAndReplugWithRetryRecoversWithoutABump) {
  const BoardCase& c = GetParam();
  board->HoldInputs(c.counts);
  auto driver = Driver();
  ASSERT_EQ(driver->OpenBoard(OpenMode::AtStartup), 0);
  ReadFresh(*driver);
  ASSERT_TRUE(Reaches(*driver, *board, 180));

  board->Unplug();
  ASSERT_TRUE(Eventually([&] { return driver->Fault() == BoardFault::Lost; }));
  EXPECT_STREQ(BoardStatusText(0, driver->Fault()),
               "Not ok! (connection lost: the loop holds; reconnecting…)");
  ExpectZeroInputs(*driver);
  driver->WriteOutput(190);  // the tick goes on writing

  // A retry while it is still out fails and says why.
  EXPECT_LT(driver->OpenBoard(OpenMode::Again), 0);
  EXPECT_EQ(driver->Fault(), BoardFault::NotFound);

  board->Plug();  // it comes back with its outputs at 0
  EXPECT_EQ(board->OutputCount(), 0);
  ASSERT_EQ(driver->OpenBoard(OpenMode::Again), 0);
  EXPECT_EQ(driver->Fault(), BoardFault::None);
  // The count written while it was out was computed without a measurement:
  // it stays back, and the board keeps 0 V until the loop has read it again.
  driver->WriteOutput(195);
  EXPECT_EQ(board->OutputCount(), 0);
  ReadFresh(*driver);
  EXPECT_DOUBLE_EQ(driver->ReadInputs().y_meas, c.volts[0]);
  driver->WriteOutput(190);
  EXPECT_TRUE(Eventually([&] { return board->OutputCount() == 190; }));
  for (const Bytes& p : board->Received())
    EXPECT_NE(p, c.model == Model::K8055 ? (Bytes{5, 0, 0, 195, 0, 0, 0, 0}) : (Bytes{3, 195, 0}));
}

TEST_P(UsbDriverTest, BoardThatStopsAnsweringIsLost) {
  // Transfers that all time out are not an unplug the bus reports, but a
  // board that says nothing for long is of no use either.
  auto driver = Driver({.transfer_timeout = 20ms, .round_period = 2ms, .silence_limit = 100ms});
  ASSERT_EQ(driver->OpenBoard(OpenMode::AtStartup), 0);
  board->SetLatency(50ms);
  EXPECT_TRUE(Eventually([&] { return driver->Fault() == BoardFault::Lost; }));
  ExpectZeroInputs(*driver);
}

TEST_P(UsbDriverTest, ClosingSetsTheOutputToZeroVolts) {
  {
    auto driver = Driver();
    ASSERT_EQ(driver->OpenBoard(OpenMode::AtStartup), 0);
    ReadFresh(*driver);
    ASSERT_TRUE(Reaches(*driver, *board, 255));
  }
  EXPECT_EQ(board->OutputCount(), 0) << "a heater must not stay on after the program";
  EXPECT_EQ(board->Received().back(), GetParam().output_0);
}

TEST_P(UsbDriverTest, WindowAndBoardThreadsShareWithoutRaces) {
  // Many ticks' worth of calls against a running board thread, a retry in
  // the middle and an unplug at the end; the sanitizers watch the memory.
  board->SetLatency(1ms);
  auto driver = Driver();
  ASSERT_EQ(driver->OpenBoard(OpenMode::AtStartup), 0);
  double sum = 0;
  for (int i = 0; i < 2000; ++i) {
    driver->WriteOutput(i % 256);
    sum += driver->ReadInputs().y_meas;
    (void)driver->Fault();
    if (i == 1000) {
      ASSERT_EQ(driver->OpenBoard(OpenMode::Again), 0);
    }
    if (i % 100 == 0) std::this_thread::sleep_for(1ms);
  }
  board->Unplug();
  EXPECT_TRUE(Eventually([&] { return driver->Fault() == BoardFault::Lost; }));
  EXPECT_GE(sum, 0.0);
}

// Whether a packet that set the control output to `count` reached the board.
bool EverSent(VirtualBoard& b, Model model, int32_t count) {
  for (const Bytes& p : b.Received()) {
    const bool k8055 = model == Model::K8055;
    const bool sets = k8055 ? p.size() == 8 && p[0] == 5 : p.size() == 3 && p[0] == 3;
    if (sets && (k8055 ? p[3] : p[1]) == count) return true;
  }
  return false;
}

// An operator double-clicks exactly when the board is silent: the open
// fails. The board must not keep its output with nothing watching it.
TEST_P(UsbDriverTest, AFailedDoubleClickLeavesZeroVoltsAndKeepsLookingForTheBoard) {
  auto driver = Driver({.transfer_timeout = 50ms, .reconnect_period = 100ms, .zero_timeout = 200ms});
  ASSERT_EQ(driver->OpenBoard(OpenMode::AtStartup), 0);
  ReadFresh(*driver);
  ASSERT_TRUE(Reaches(*driver, *board, 204));
  board->MuteFor(1500ms);  // longer than the 0-V write and the open may wait
  EXPECT_LT(driver->OpenBoard(OpenMode::Again), 0);
  EXPECT_NE(driver->Fault(), BoardFault::None);
  EXPECT_TRUE(driver->ReadInputs().held) << "the loop would take zeros for measurements";
  driver->WriteOutput(230);
  // Once it answers, the board thread finds it and sets 0 V, as for a lost board.
  ASSERT_TRUE(Eventually([&] { return driver->Fault() == BoardFault::None; }));
  EXPECT_TRUE(Eventually([&] { return board->OutputCount() == 0; }));
  EXPECT_FALSE(EverSent(*board, GetParam().model, 230));
  ReadFresh(*driver);
  EXPECT_TRUE(Reaches(*driver, *board, 120)) << "the loop drives it again";
}

// Every open holds the loop until it has read the board: a reading made
// up during the open (zero) never reaches the loop as a measurement.
TEST_P(UsbDriverTest, AnOpenNeverHandsTheLoopAZeroTheBoardDidNotMeasure) {
  board->HoldInputs(GetParam().counts);
  auto driver = Driver();
  ASSERT_EQ(driver->OpenBoard(OpenMode::AtStartup), 0);
  board->SetLatency(2ms);  // an open that takes a few ms
  std::atomic<bool> done{false};
  std::atomic<int> zeros{0}, fresh{0};
  std::thread loop([&] {
    while (!done.load()) {
      const BoardInputs in = driver->ReadInputs();
      if (!in.held) ++fresh;
      if (!in.held && in.y_meas == 0.0) ++zeros;
    }
  });
  for (int i = 0; i < 10; ++i) {
    ReadFresh(*driver);
    ASSERT_TRUE(Reaches(*driver, *board, 204));
    ASSERT_EQ(driver->OpenBoard(OpenMode::Again), 0);
    EXPECT_EQ(board->OutputCount(), 0) << "the output stays at 0 V through the open";
  }
  done = true;
  loop.join();
  EXPECT_GT(fresh.load(), 0);
  EXPECT_EQ(zeros.load(), 0);
}

// A count the loop wrote while the board was away must not go out
// when a double click brings it back; the board waits for the loop's read.
TEST_P(UsbDriverTest, ACountWrittenWhileTheBoardWasAwayStaysBackAfterADoubleClick) {
  auto driver = Driver();
  ASSERT_EQ(driver->OpenBoard(OpenMode::AtStartup), 0);
  ReadFresh(*driver);
  ASSERT_TRUE(Reaches(*driver, *board, 180));
  board->Unplug();
  ASSERT_TRUE(Eventually([&] { return driver->Fault() == BoardFault::Lost; }));
  driver->WriteOutput(77);  // differs from the count before: a stale one shows
  board->Plug();
  ASSERT_EQ(driver->OpenBoard(OpenMode::Again), 0);
  // The board thread serves (it has read since the open), and the loop has
  // not read yet: the board must still be at 0 V.
  const Clock::time_point opened = driver->ReadInputsTimed().received;
  ASSERT_TRUE(Eventually([&] { return driver->ReadInputsTimed().received != opened; }));
  EXPECT_EQ(board->OutputCount(), 0) << "the count from while it was away went out";
  ReadFresh(*driver);
  ASSERT_TRUE(Reaches(*driver, *board, 60));
  EXPECT_FALSE(EverSent(*board, GetParam().model, 77));
}

// A send that finds the board gone marks it lost at once, not at the next
// read: with reads a second apart, the board thread would otherwise re-send
// for up to a second with the status still "Ok!".
TEST_P(UsbDriverTest, ASendThatFindsTheBoardGoneMarksItLostAtOnce) {
  auto driver = Driver({.round_period = 1000ms, .silence_limit = 3000ms});
  ASSERT_EQ(driver->OpenBoard(OpenMode::AtStartup), 0);
  ReadFresh(*driver);
  ASSERT_TRUE(Reaches(*driver, *board, 100));
  // Right after a read: the next one is a second away.
  const Clock::time_point last = driver->ReadInputsTimed().received;
  ASSERT_TRUE(Eventually([&] { return driver->ReadInputsTimed().received != last; }));
  board->Unplug();
  const Clock::time_point written = Clock::now();
  driver->WriteOutput(110);
  ASSERT_TRUE(Eventually([&] { return driver->Fault() == BoardFault::Lost; }));
  EXPECT_LT(Clock::now() - written, 500ms) << "the loss waited for the next read";
}

// After a watchdog trip the outputs stay blocked until the operator opens
// the board again, and the status says so also after an unplug and replug.
TEST_P(UsbDriverTest, AfterAWatchdogTripTheStatusSaysTheOutputIsBlockedUntilReopened) {
  auto driver = Driver({.reconnect_period = 100ms});
  ASSERT_EQ(driver->OpenBoard(OpenMode::AtStartup), 0);
  ReadFresh(*driver);
  ASSERT_TRUE(Reaches(*driver, *board, 204));
  driver->ArmWatchdog(100ms);  // and no heartbeat: the loop fell silent
  ASSERT_TRUE(Eventually([&] { return driver->Fault() == BoardFault::LoopStopped; }));
  EXPECT_TRUE(Eventually([&] { return board->OutputCount() == 0; }));
  driver->ArmWatchdog(0ms);
  board->Unplug();
  ASSERT_TRUE(Eventually([&] { return driver->Fault() == BoardFault::Lost; }));
  board->Plug();
  ASSERT_TRUE(Eventually([&] { return driver->Fault() != BoardFault::Lost; }));
  EXPECT_EQ(driver->Fault(), BoardFault::LoopStopped);
  EXPECT_STREQ(BoardStatusText(0, driver->Fault()),
               "Not ok! (the loop stopped: output held at 0 V; double-click to resume)");
  EXPECT_FALSE(driver->Answering());
  (void)driver->ReadInputs();
  driver->WriteOutput(204);
  std::this_thread::sleep_for(50ms);
  EXPECT_EQ(board->OutputCount(), 0);
  ASSERT_EQ(driver->OpenBoard(OpenMode::Again), 0);
  EXPECT_EQ(driver->Fault(), BoardFault::None);
  ReadFresh(*driver);
  EXPECT_TRUE(Reaches(*driver, *board, 204));
}

// While the loop simulates, an open board drives nothing; back from it, the
// loop holds until it has read the board afresh.
TEST_P(UsbDriverTest, WhileIdleTheBoardGetsZeroVoltsAndAfterwardsTheLoopWaitsForAFreshInput) {
  auto driver = Driver();
  ASSERT_EQ(driver->OpenBoard(OpenMode::AtStartup), 0);
  ReadFresh(*driver);
  ASSERT_TRUE(Reaches(*driver, *board, 204));
  driver->SetIdle(true);
  EXPECT_TRUE(Eventually([&] { return board->OutputCount() == 0; }));
  EXPECT_EQ(driver->Fault(), BoardFault::Idle);
  EXPECT_STREQ(BoardStatusText(0, driver->Fault()), "Idle (simulating: the board's output is held at 0 V)");
  EXPECT_TRUE(driver->ReadInputs().held);
  driver->WriteOutput(150);
  const Clock::time_point switched = Clock::now();
  driver->SetIdle(false);
  driver->WriteOutput(160);  // before the loop has read the board again
  EXPECT_EQ(driver->Fault(), BoardFault::None);
  const UsbBoardDriver::TimedInputs in = driver->ReadInputsTimed();
  if (!in.inputs.held) {
    EXPECT_GE(in.received, switched) << "a reading from before the switch is no loop's";
  }
  ReadFresh(*driver);
  ASSERT_TRUE(Reaches(*driver, *board, 120));
  EXPECT_FALSE(EverSent(*board, GetParam().model, 150));
  EXPECT_FALSE(EverSent(*board, GetParam().model, 160));
}

// The digital lines keep their power-up mode (inputs): a switch wired to one
// is never driven low by the program.
TEST(VM167DriverTest, NeverSetsTheLineModes) {
  auto board = VirtualBoard::Make(Model::VM167);
  auto driver = MakeVM167Driver(board);
  ASSERT_EQ(driver->OpenBoard(OpenMode::AtStartup), 0);
  ASSERT_EQ(driver->OpenBoard(OpenMode::Again), 0);
  ReadFresh(*driver);
  ASSERT_TRUE(Reaches(*driver, *board, 100));
  driver.reset();
  for (const Bytes& p : board->Received()) EXPECT_NE(p.at(0), 8) << "a line-mode request";
}

INSTANTIATE_TEST_SUITE_P(Boards, UsbDriverTest, ::testing::Values(kK8055, kVM167),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace pidlab::usb
