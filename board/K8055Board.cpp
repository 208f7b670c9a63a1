#include "board/K8055Board.h"

#include "board/Scaling.h"

namespace pidlab {
namespace {

constexpr int32_t kAddress = 0;        // the board answers at address 0
constexpr int32_t kMeasChannel = 1;    // y_meas
constexpr int32_t kXChannel = 2;       // x
constexpr int32_t kOutputChannel = 2;  // the control signal

}  // namespace

int32_t K8055Board::OpenBoard(OpenMode /*mode*/) {
  return api_.OpenDevice(kAddress);
}

BoardInputs K8055Board::ReadInputs() {
  // Counts are used as read: a missing board still leaves the loop running.
  BoardInputs in;
  in.y_meas = K8055CountToVolts(api_.ReadAnalogChannel(kMeasChannel));
  in.x = K8055CountToVolts(api_.ReadAnalogChannel(kXChannel));
  return in;
}

void K8055Board::WriteOutput(int32_t count) {
  // Nothing could be done about a failed write within one tick; the next
  // tick writes again.
  (void)api_.OutputAnalogChannel(kOutputChannel, count);
}

}  // namespace pidlab
