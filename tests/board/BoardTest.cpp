// The two board variants against a fake vendor library that records every
// call: channels, argument order, call order, scalings and output counts.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "board/Board.h"
#include "board/K8055Board.h"
#include "board/VM167Board.h"

namespace pidlab {
namespace {

constexpr int32_t kInt32Max = std::numeric_limits<int32_t>::max();
constexpr int32_t kInt32Min = std::numeric_limits<int32_t>::min();

struct Call {
  std::string name;
  std::vector<int32_t> args;
  bool operator==(const Call&) const = default;
};

void PrintTo(const Call& c, std::ostream* os) {
  *os << c.name << "(";
  for (size_t i = 0; i < c.args.size(); ++i) *os << (i ? ", " : "") << c.args[i];
  *os << ")";
}

// The fake library's state. The variants take plain function pointers, so
// the fakes reach it through globals; the fixture resets it for every test.
struct FakeVendor {
  std::vector<Call> calls;
  int32_t open_result = 0;            // OpenDevice / OpenDevices
  int32_t in_out_mode_result = 0;     // InOutMode
  int32_t output_result = -1;         // writes fail: the board must not care
  std::map<int32_t, int32_t> counts;  // input channel -> raw count
};
FakeVendor fake;

int32_t FakeOpenDevice(int32_t address) {
  fake.calls.push_back({"OpenDevice", {address}});
  return fake.open_result;
}
int32_t FakeK8055Read(int32_t channel) {
  fake.calls.push_back({"ReadAnalogChannel", {channel}});
  return fake.counts[channel];
}
int32_t FakeOutputAnalogChannel(int32_t channel, int32_t count) {
  fake.calls.push_back({"OutputAnalogChannel", {channel, count}});
  return fake.output_result;
}

int32_t FakeInOutMode(int32_t a, int32_t b, int32_t c) {
  fake.calls.push_back({"InOutMode", {a, b, c}});
  return fake.in_out_mode_result;
}
int32_t FakeOpenDevices() {
  fake.calls.push_back({"OpenDevices", {}});
  return fake.open_result;
}
int32_t FakeVM167Read(int32_t device, int32_t channel) {
  fake.calls.push_back({"ReadAnalogChannel", {device, channel}});
  return fake.counts[channel];
}
int32_t FakeOutputAllPWM(int32_t first, int32_t count, int32_t third) {
  fake.calls.push_back({"OutputAllPWM", {first, count, third}});
  return fake.output_result;
}

class BoardTest : public ::testing::Test {
 protected:
  void SetUp() override { fake = FakeVendor{}; }

  static K8055Board K8055() {
    return K8055Board(K8055Api{&FakeOpenDevice, &FakeK8055Read, &FakeOutputAnalogChannel});
  }
  static VM167Board VM167() {
    return VM167Board(VM167Api{&FakeInOutMode, &FakeOpenDevices, &FakeVM167Read, &FakeOutputAllPWM});
  }
};

const int32_t kOpenResults[] = {0, 1, 7, -1, -100};

TEST_F(BoardTest, K8055OpensAddressZeroInBothModesAndReturnsTheResult) {
  for (OpenMode mode : {OpenMode::AtStartup, OpenMode::Again}) {
    for (int32_t result : kOpenResults) {
      SCOPED_TRACE(testing::Message() << "mode " << static_cast<int>(mode) << ", result " << result);
      fake.calls.clear();
      fake.open_result = result;
      K8055Board board = K8055();
      EXPECT_EQ(board.OpenBoard(mode), result);
      EXPECT_EQ(fake.calls, (std::vector<Call>{{"OpenDevice", {0}}}));
    }
  }
}

TEST_F(BoardTest, VM167SetsModesBeforeTheFirstOpenOnly) {
  // InOutMode's own result differs from the open's, so returning the wrong
  // one shows.
  fake.in_out_mode_result = -5;
  for (int32_t result : kOpenResults) {
    SCOPED_TRACE(testing::Message() << "result " << result);
    fake.open_result = result;
    VM167Board board = VM167();

    fake.calls.clear();
    EXPECT_EQ(board.OpenBoard(OpenMode::AtStartup), result);
    EXPECT_EQ(fake.calls, (std::vector<Call>{{"InOutMode", {0, 0, 0}}, {"OpenDevices", {}}}));

    fake.calls.clear();
    EXPECT_EQ(board.OpenBoard(OpenMode::Again), result);
    EXPECT_EQ(fake.calls, (std::vector<Call>{{"OpenDevices", {}}}));
  }
}

TEST_F(BoardTest, K8055ReadsInput1AsMeasurementAndInput2AsX) {
  fake.counts = {{1, 51}, {2, 255}};
  BoardInputs in = K8055().ReadInputs();
  EXPECT_EQ(fake.calls, (std::vector<Call>{{"ReadAnalogChannel", {1}}, {"ReadAnalogChannel", {2}}}));
  EXPECT_DOUBLE_EQ(in.y_meas, 1.0);
  EXPECT_DOUBLE_EQ(in.x, 5.0);
  EXPECT_FALSE(in.has_extra_inputs);
  EXPECT_EQ(in.xad3, 0.0);
  EXPECT_EQ(in.xad4, 0.0);
  EXPECT_EQ(in.xad5, 0.0);
}

TEST_F(BoardTest, VM167ReadsInputs1To5OfBoardZeroInOrder) {
  // Channel k gives 1023 * k counts, 5 * k V, so a swapped field shows.
  fake.counts = {{1, 1023}, {2, 2046}, {3, 3069}, {4, 4092}, {5, 5115}};
  BoardInputs in = VM167().ReadInputs();
  std::vector<Call> expected;
  for (int32_t k = 1; k <= 5; ++k) expected.push_back({"ReadAnalogChannel", {0, k}});
  EXPECT_EQ(fake.calls, expected);
  EXPECT_TRUE(in.has_extra_inputs);
  EXPECT_DOUBLE_EQ(in.y_meas, 5.0);
  EXPECT_DOUBLE_EQ(in.x, 10.0);
  EXPECT_DOUBLE_EQ(in.xad3, 15.0);
  EXPECT_DOUBLE_EQ(in.xad4, 20.0);
  EXPECT_DOUBLE_EQ(in.xad5, 25.0);
}

struct ScalingCase {
  int32_t count;
  double volts;
};

// Counts are scaled as read, with no range test: a board that returns
// something odd must still give its plain scaled value.
TEST_F(BoardTest, K8055ScalesCountsBy5VPer255) {
  const ScalingCase cases[] = {
      {0, 0.0},
      {51, 1.0},
      {255, 5.0},                 // full scale
      {1, 0.019607843137254902},  // not a whole volt: no integer division
      {128, 2.5098039215686274},
      {510, 10.0},  // beyond full scale, passed on
      {-51, -1.0},  // negative, passed on
  };
  for (const ScalingCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "count " << c.count);
    fake.counts = {{1, c.count}, {2, c.count}};
    BoardInputs in = K8055().ReadInputs();
    EXPECT_DOUBLE_EQ(in.y_meas, c.volts);
    EXPECT_DOUBLE_EQ(in.x, c.volts);
  }
}

TEST_F(BoardTest, VM167ScalesCountsBy5VPer1023) {
  const ScalingCase cases[] = {
      {0, 0.0},
      {1023, 5.0},                // full scale
      {255, 1.2463343108504399},  // a K8055 full-scale count is not 5 V here
      {1, 0.0048875855327468231},
      {512, 2.5024437927663734},
      {2046, 10.0},   // beyond full scale, passed on
      {-1023, -5.0},  // negative, passed on
  };
  for (const ScalingCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "count " << c.count);
    fake.counts = {{1, c.count}, {2, c.count}, {3, c.count}, {4, c.count}, {5, c.count}};
    BoardInputs in = VM167().ReadInputs();
    for (double v : {in.y_meas, in.x, in.xad3, in.xad4, in.xad5}) EXPECT_DOUBLE_EQ(v, c.volts);
  }
}

// Counts outside 0..255 come from manual mode and go to the library unchanged.
const int32_t kOutputCounts[] = {0, 127, 255, 357, -51, kInt32Max, kInt32Min};

TEST_F(BoardTest, K8055WritesTheCountUnchangedToOutput2) {
  K8055Board board = K8055();
  for (int32_t count : kOutputCounts) {
    SCOPED_TRACE(testing::Message() << "count " << count);
    fake.calls.clear();
    board.WriteOutput(count);  // the fake reports failure: no retry, no other call
    EXPECT_EQ(fake.calls, (std::vector<Call>{{"OutputAnalogChannel", {2, count}}}));
  }
}

TEST_F(BoardTest, VM167WritesTheCountUnchangedAsSecondPwmArgument) {
  VM167Board board = VM167();
  for (int32_t count : kOutputCounts) {
    SCOPED_TRACE(testing::Message() << "count " << count);
    fake.calls.clear();
    board.WriteOutput(count);  // the fake reports failure: no retry, no other call
    EXPECT_EQ(fake.calls, (std::vector<Call>{{"OutputAllPWM", {0, count, 0}}}));
  }
}

TEST_F(BoardTest, NeitherVariantClosesTheBoardWhenDestroyed) {
  {
    K8055Board k8055 = K8055();
    VM167Board vm167 = VM167();
    k8055.OpenBoard(OpenMode::AtStartup);
    vm167.OpenBoard(OpenMode::AtStartup);
    fake.calls.clear();
  }
  EXPECT_EQ(fake.calls, std::vector<Call>{});
}

// A known fault wins over a good open result: the board was lost since.
TEST(BoardStatusTextTest, FaultsSayNotOkWithTheirReason) {
  const struct {
    int32_t result;
    BoardFault fault;
    const char* text;
  } cases[] = {
      {0, BoardFault::None, "Ok!"},
      {-1, BoardFault::None, "Not ok!"},
      {-1, BoardFault::NotFound, "Not ok! (no board found: the loop holds until one answers)"},
      {-1, BoardFault::NoPermission, "Not ok! (no permission: see man pidlab)"},
      {-1, BoardFault::Busy, "Not ok! (in use by another program)"},
      {-1, BoardFault::Failed, "Not ok! (USB error)"},
      {0, BoardFault::Lost, "Not ok! (connection lost: the loop holds; reconnecting…)"},
      {-1, BoardFault::AtCard2, "Not ok! (board found at card address 2: set its jumpers to 0)"},
      {0, BoardFault::LoopStopped, "Not ok! (the loop stopped: output held at 0 V; double-click to resume)"},
      {0, BoardFault::Idle, "Idle (simulating: the board's output is held at 0 V)"},
  };
  for (const auto& c : cases) {
    EXPECT_STREQ(BoardStatusText(c.result, c.fault), c.text) << "fault " << static_cast<int>(c.fault);
  }
}

TEST(BoardStatusTextTest, NonNegativeIsOkNegativeIsNotOk) {
  const struct {
    int32_t result;
    const char* text;
  } cases[] = {
      {0, "Ok!"}, {1, "Ok!"}, {kInt32Max, "Ok!"}, {-1, "Not ok!"}, {kInt32Min, "Not ok!"},
  };
  for (const auto& c : cases) {
    EXPECT_STREQ(BoardStatusText(c.result), c.text) << "result " << c.result;
  }
}

}  // namespace
}  // namespace pidlab
