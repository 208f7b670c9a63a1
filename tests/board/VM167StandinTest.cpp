// The VM167 vendor-library binding (what a program built with
// -DPIDLAB_VM167_LIBRARY gets) on the no-board stand-in library: it must
// come up showing "Not ok!" and run on zero inputs.

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <memory>

#include "board/Board.h"
#include "board/vendor/VM167.h"

namespace pidlab {
namespace {

TEST(VM167StandinTest, NamesTheBoardVM167) {
  EXPECT_STREQ(BoardName(), "VM167");
}

TEST(VM167StandinTest, OpenFailsInBothModes) {
  std::unique_ptr<Board> board = MakeBoard();
  ASSERT_NE(board, nullptr);
  for (OpenMode mode : {OpenMode::AtStartup, OpenMode::Again}) {
    const int32_t result = board->OpenBoard(mode);
    EXPECT_LT(result, 0);
    EXPECT_STREQ(BoardStatusText(result), "Not ok!");
  }
}

TEST(VM167StandinTest, ReadsZeroOnAllFiveInputsAndIgnoresWrites) {
  std::unique_ptr<Board> board = MakeBoard();
  board->OpenBoard(OpenMode::AtStartup);
  for (int32_t count : {0, 255, 357, -51, std::numeric_limits<int32_t>::max()}) {
    board->WriteOutput(count);
    const BoardInputs in = board->ReadInputs();
    EXPECT_TRUE(in.has_extra_inputs);
    for (double v : {in.y_meas, in.x, in.xad3, in.xad4, in.xad5}) {
      EXPECT_EQ(v, 0.0) << "after writing " << count;
    }
  }
}

// The mode call needs no board and is accepted; channels the board layer does
// not use read zero as well.
TEST(VM167StandinTest, AcceptsModesAndEveryChannelReadsZero) {
  EXPECT_GE(InOutMode(0, 0, 0), 0);
  EXPECT_LT(OpenDevices(), 0);
  for (int32_t channel : {1, 5, 0, 6}) {
    OutputAllPWM(0, 200, 0);
    EXPECT_EQ(ReadAnalogChannel(0, channel), 0) << "channel " << channel;
  }
}

}  // namespace
}  // namespace pidlab
