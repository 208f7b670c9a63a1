// The K8055 vendor-library binding (what a program built with
// -DPIDLAB_K8055D_LIBRARY gets) on the no-board stand-in library: it must
// come up showing "Not ok!" and run on zero inputs.

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <memory>

#include "board/Board.h"
#include "board/vendor/K8055D.h"

namespace pidlab {
namespace {

TEST(K8055StandinTest, NamesTheBoardVM110) {
  EXPECT_STREQ(BoardName(), "VM110");
}

TEST(K8055StandinTest, OpenFailsInBothModes) {
  std::unique_ptr<Board> board = MakeBoard();
  ASSERT_NE(board, nullptr);
  for (OpenMode mode : {OpenMode::AtStartup, OpenMode::Again}) {
    const int32_t result = board->OpenBoard(mode);
    EXPECT_LT(result, 0);
    EXPECT_STREQ(BoardStatusText(result), "Not ok!");
  }
}

TEST(K8055StandinTest, ReadsZeroAndIgnoresWrites) {
  std::unique_ptr<Board> board = MakeBoard();
  board->OpenBoard(OpenMode::AtStartup);
  for (int32_t count : {0, 255, 357, -51, std::numeric_limits<int32_t>::max()}) {
    board->WriteOutput(count);
    const BoardInputs in = board->ReadInputs();
    EXPECT_EQ(in.y_meas, 0.0) << "after writing " << count;
    EXPECT_EQ(in.x, 0.0) << "after writing " << count;
    EXPECT_FALSE(in.has_extra_inputs);
  }
}

// Channels and addresses the board layer does not use behave the same way.
TEST(K8055StandinTest, EveryChannelReadsZeroAndEveryAddressFailsToOpen) {
  for (int32_t address : {0, 1, 3}) EXPECT_LT(OpenDevice(address), 0) << "address " << address;
  for (int32_t channel : {1, 2, 0, 3}) {
    OutputAnalogChannel(channel, 200);
    EXPECT_EQ(ReadAnalogChannel(channel), 0) << "channel " << channel;
  }
}

}  // namespace
}  // namespace pidlab
