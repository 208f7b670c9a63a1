// What a lab meets first with a real board: a loose cable, a hub reset, a
// board that falls silent. On the virtual board, both boards: 0 V before a
// board is given up, glitches ridden through, the board found again by
// itself, the loop held while it is away and no bump when it is back.

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "board/Board.h"
#include "board/usb/UsbBoardDriver.h"
#include "board/usb/VirtualBoard.h"
#include "engine/ControllerState.h"
#include "engine/SampleTick.h"
#include "tests/common/Eventually.h"

namespace pidlab::usb {
namespace {

using namespace std::chrono_literals;
using Model = VirtualBoard::Model;
using Clock = std::chrono::steady_clock;

struct FaultCase {
  Model model;
  const char* name;
  std::unique_ptr<UsbBoardDriver> (*make)(std::shared_ptr<UsbTransport>, DriverTiming);
  int other_card;  // an address its jumpers can select besides 0
  BoardFault at_other_card;
};

void PrintTo(const FaultCase& c, std::ostream* os) {
  *os << c.name;
}

class BoardFaultTest : public ::testing::TestWithParam<FaultCase> {
 protected:
  void SetUp() override {
    board = VirtualBoard::Make(GetParam().model);
    driver = GetParam().make(board, {});
  }
  // Opens and reads the board once, as the loop does before it drives.
  bool Open() {
    return driver->OpenBoard(OpenMode::AtStartup) == 0 &&
           Eventually([&] { return !driver->ReadInputs().held; });
  }
  void Drive(int32_t count) {
    driver->WriteOutput(count);
    ASSERT_TRUE(Eventually([&] { return board->OutputCount() == count; })) << count;
  }
  std::shared_ptr<VirtualBoard> board;
  std::unique_ptr<UsbBoardDriver> driver;
};

TEST_P(BoardFaultTest, ASilentBoardGetsZeroVoltsBeforeItIsGivenUp) {
  ASSERT_TRUE(Open());
  Drive(255);
  // Powered, but every packet now takes longer than a transfer may wait.
  board->SetLatency(150ms);
  ASSERT_TRUE(Eventually([&] { return driver->Fault() == BoardFault::Lost; }));
  EXPECT_TRUE(Eventually([&] { return board->OutputCount() == 0; }));
  EXPECT_TRUE(driver->ReadInputs().held);
}

TEST_P(BoardFaultTest, ClosingASlowBoardStillSetsZeroVolts) {
  ASSERT_TRUE(Open());
  Drive(200);
  board->SetLatency(150ms);
  driver.reset();
  EXPECT_EQ(board->OutputCount(), 0);
}

TEST_P(BoardFaultTest, GlitchesShorterThanTheSilenceLimitAreRiddenThrough) {
  ASSERT_TRUE(Open());
  Drive(100);
  board->InjectError();  // one I/O error, on the next transfer
  Drive(120);
  board->MuteFor(200ms);  // a hub reset's worth of silence
  driver->WriteOutput(140);
  ASSERT_TRUE(Eventually([&] { return board->OutputCount() == 140; }));
  // A read round after the silence, then the status.
  const auto after = Clock::now();
  ASSERT_TRUE(Eventually([&] { return driver->ReadInputsTimed().received > after; }));
  EXPECT_EQ(driver->Fault(), BoardFault::None);
  EXPECT_TRUE(Eventually([&] { return !driver->ReadInputs().held; }));
}

TEST_P(BoardFaultTest, ALostBoardIsFoundAgainWithoutADoubleClick) {
  ASSERT_TRUE(Open());
  Drive(90);
  board->Unplug();
  ASSERT_TRUE(Eventually([&] { return driver->Fault() == BoardFault::Lost; }));
  EXPECT_STREQ(BoardStatusText(0, driver->Fault()),
               "Not ok! (connection lost: the loop holds; reconnecting…)");
  std::this_thread::sleep_for(1500ms);  // tries that find nothing change nothing
  EXPECT_EQ(driver->Fault(), BoardFault::Lost);
  board->Plug();
  const auto plugged = Clock::now();
  ASSERT_TRUE(Eventually([&] { return driver->Fault() == BoardFault::None; }));
  // About once a second: well within a few seconds however loaded the machine.
  EXPECT_LT(Clock::now() - plugged, 5s);
  EXPECT_TRUE(Eventually([&] { return !driver->ReadInputs().held; }));

  // A board silent for longer than the limit is also found again, once it speaks.
  board->MuteFor(700ms);
  ASSERT_TRUE(Eventually([&] { return driver->Fault() == BoardFault::Lost; }));
  EXPECT_TRUE(Eventually([&] { return driver->Fault() == BoardFault::None; }));
}

TEST_P(BoardFaultTest, TheLoopHoldsWhileTheBoardIsAwayAndGivesNoBumpWhenItIsBack) {
  board->HoldInputs(VirtualBoard::Counts{0, 0, 0, 0, 0});
  ASSERT_TRUE(Open());
  ControllerState s;
  s.ref = 2;  // far above the measurement: the integral grows every tick
  s.AW = false;
  const auto ticks = [&](int n) {
    for (int i = 0; i < n; ++i) SampleTick(s, *driver);
  };
  // On a slow machine the open's reading can go stale before the first tick,
  // and back-to-back ticks would all hold: tick until one runs on a fresh
  // reading.
  ASSERT_TRUE(Eventually([&] {
    ticks(1);
    return s.I_state > 0;
  }));
  ticks(19);
  ASSERT_TRUE(Eventually([&] { return board->OutputCount() > 0; }));

  board->Unplug();
  ASSERT_TRUE(Eventually([&] { return driver->Fault() == BoardFault::Lost; }));
  ticks(1);
  const double I = s.I_state, y = s.y_f;
  ticks(50);
  EXPECT_TRUE(s.board_held);
  EXPECT_EQ(s.I_state, I) << "no windup on the zeros of a board that is away";
  EXPECT_EQ(s.y_f, y);

  board->Plug();
  ASSERT_TRUE(Eventually([&] { return driver->Fault() == BoardFault::None; }));
  // Back, at 0 V: a count computed before the loop has read the board again
  // does not go out.
  EXPECT_TRUE(Eventually([&] { return board->OutputCount() == 0; }));
  driver->WriteOutput(250);
  // Ticks until one reads the fresh input; then its own count goes out.
  ASSERT_TRUE(Eventually([&] {
    ticks(1);
    return !s.board_held;
  }));
  const int32_t own = OutputCount(s.u);
  ASSERT_NE(own, 250);
  EXPECT_TRUE(Eventually([&] { return board->OutputCount() == std::min(own, 255); }));
  const bool k8055 = GetParam().model == Model::K8055;
  for (const auto& packet : board->Received()) {
    const bool sets_output =
        k8055 ? packet.size() == 8 && packet[0] == 5 : packet.size() == 3 && packet[0] == 3;
    if (sets_output) {
      EXPECT_NE(k8055 ? packet[3] : packet[1], 250) << "the stale count went out";
    }
  }
  ticks(1);
  EXPECT_NE(s.I_state, I) << "the loop goes on from its held state";
}

TEST_P(BoardFaultTest, ABoardAtAnotherCardAddressIsNamed) {
  board->SetCardAddress(GetParam().other_card);
  EXPECT_EQ(driver->OpenBoard(OpenMode::AtStartup), -1);
  EXPECT_EQ(driver->Fault(), GetParam().at_other_card);
  board->SetCardAddress(0);
  EXPECT_EQ(driver->OpenBoard(OpenMode::Again), 0);
  EXPECT_EQ(driver->Fault(), BoardFault::None);
}

// The give-up comes when the silence limit ends, not after the 0-V write
// that follows it; and from the first missed report on, the loop holds
// rather than integrate on a frozen reading.
TEST_P(BoardFaultTest, ASilentBoardHoldsTheLoopAtOnceAndIsGivenUpAtTheSilenceLimit) {
  ASSERT_TRUE(Open());
  Drive(200);
  ControllerState s;
  s.ref = 4;
  // An open holds the loop until the board's first fresh reading, which a
  // busy machine may deliver after the first tick.
  ASSERT_TRUE(Eventually([&] {
    SampleTick(s, *driver);
    return !s.board_held;
  }));
  const auto muted = Clock::now();
  board->MuteFor(3000ms);
  ASSERT_TRUE(Eventually([&] {
    SampleTick(s, *driver);
    return s.board_held;
  }));
  EXPECT_EQ(driver->Fault(), BoardFault::None) << "held only at the give-up";
  const double I = s.I_state;
  ASSERT_TRUE(Eventually([&] {
    SampleTick(s, *driver);
    return driver->Fault() == BoardFault::Lost;
  }));
  // 0.4 s and a read under way; 1.4 s when the status waits for the 0-V write.
  EXPECT_LT(Clock::now() - muted, 1000ms);
  EXPECT_EQ(s.I_state, I) << "the loop integrated on a frozen reading";
}

TEST_P(BoardFaultTest, ABoardReplugAtAnotherCardAddressIsNamed) {
  ASSERT_TRUE(Open());
  board->Unplug();
  ASSERT_TRUE(Eventually([&] { return driver->Fault() == BoardFault::Lost; }));
  board->SetCardAddress(GetParam().other_card);
  board->Plug();
  EXPECT_TRUE(Eventually([&] { return driver->Fault() == GetParam().at_other_card; }));
  board->SetCardAddress(0);
  EXPECT_TRUE(Eventually([&] { return driver->Fault() == BoardFault::None; }));
}

// Counts for y volts on input 1.
VirtualBoard::Counts InputsAt(Model model, double y) {
  const double full = model == Model::K8055 ? 255 : 1023;
  return {static_cast<int32_t>(std::lround(y / 5 * full)), 0, 0, 0, 0};
}

// The process moved while the board was away: the first fresh reading is no
// step into the derivative, and u goes on from where the held loop left it.
TEST_P(BoardFaultTest, NoDerivativeKickAfterAReconnect) {
  board->HoldInputs(InputsAt(GetParam().model, 1.5));
  ASSERT_TRUE(Open());
  ControllerState s;  // the default controller, with its derivative
  s.ref = 2;
  ASSERT_GT(s.Td, 0);
  // Real readings first: the open holds the loop until the board has been
  // read afresh, and a loop that never measured has no output to return to.
  ASSERT_TRUE(Eventually([&] {
    SampleTick(s, *driver);
    return !s.board_held;
  }));
  for (int i = 0; i < 100; ++i) SampleTick(s, *driver);
  board->Unplug();
  ASSERT_TRUE(Eventually([&] { return driver->Fault() == BoardFault::Lost; }));
  board->HoldInputs(InputsAt(GetParam().model, 1.87));  // 0.37 V more, as a heater drifts
  for (int i = 0; i < 5; ++i) SampleTick(s, *driver);
  ASSERT_TRUE(s.board_held);
  board->Plug();
  double u_held = s.u;
  ASSERT_TRUE(Eventually([&] {
    u_held = s.u;
    SampleTick(s, *driver);
    return !s.board_held;
  }));
  EXPECT_NEAR(s.y_f, 1.87, 0.02) << "the filter starts from the fresh reading";
  EXPECT_EQ(s.u_D, 0.0);
  EXPECT_NEAR(s.u, u_held, 1e-9);
  SampleTick(s, *driver);
  EXPECT_LT(std::abs(s.u - u_held), 0.5) << "and it goes on smoothly";
}

// Started without the board, the loop held on no measurement; the board
// plugged in then, on a process hotter than the reference, must not get the
// full scale that the blind loop worked out.
TEST_P(BoardFaultTest, AnOpenAfterABlindStartDoesNotDriveAHotProcess) {
  board->Unplug();
  board->HoldInputs(InputsAt(GetParam().model, 3));
  EXPECT_LT(driver->OpenBoard(OpenMode::AtStartup), 0);
  ControllerState s;
  s.ref = 2;
  for (int i = 0; i < 20; ++i) SampleTick(s, *driver);
  EXPECT_TRUE(s.board_held) << "the loop runs blind on zeros";
  board->Plug();
  ASSERT_EQ(driver->OpenBoard(OpenMode::Again), 0);
  ASSERT_TRUE(Eventually([&] {
    SampleTick(s, *driver);
    return !s.board_held;
  }));
  EXPECT_LT(s.u, 1.0) << "y is 1 V above the reference";
  for (int i = 0; i < 5; ++i) SampleTick(s, *driver);
  EXPECT_TRUE(Eventually([&] { return board->OutputCount() == OutputCount(s.u); }));
  const bool k8055 = GetParam().model == Model::K8055;
  for (const auto& packet : board->Received()) {
    const bool sets = k8055 ? packet.size() == 8 && packet[0] == 5 : packet.size() == 3 && packet[0] == 3;
    if (sets) {
      EXPECT_LT(k8055 ? packet[3] : packet[1], 51) << "full scale on a hot process";
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Boards, BoardFaultTest,
    ::testing::Values(FaultCase{Model::K8055, "K8055", &MakeK8055Driver, 2, BoardFault::AtCard2},
                      FaultCase{Model::VM167, "VM167", &MakeVM167Driver, 1, BoardFault::AtCard1}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace pidlab::usb
