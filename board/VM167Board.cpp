#include "board/VM167Board.h"

#include "board/Scaling.h"

namespace pidlab {
namespace {

constexpr int32_t kDevice = 0;  // the first (only) board

}  // namespace

int32_t VM167Board::OpenBoard(OpenMode mode) {
  // The modes are set once, before the first open; only the open call's
  // result tells whether a board answered.
  if (mode == OpenMode::AtStartup) (void)api_.InOutMode(0, 0, 0);
  return api_.OpenDevices();
}

BoardInputs VM167Board::ReadInputs() {
  // Counts are used as read: a missing board still leaves the loop running.
  // Read one after the other, channels 1..5 in order.
  BoardInputs in;
  in.y_meas = VM167CountToVolts(api_.ReadAnalogChannel(kDevice, 1));
  in.x = VM167CountToVolts(api_.ReadAnalogChannel(kDevice, 2));
  in.xad3 = VM167CountToVolts(api_.ReadAnalogChannel(kDevice, 3));
  in.xad4 = VM167CountToVolts(api_.ReadAnalogChannel(kDevice, 4));
  in.xad5 = VM167CountToVolts(api_.ReadAnalogChannel(kDevice, 5));
  in.has_extra_inputs = true;
  return in;
}

void VM167Board::WriteOutput(int32_t count) {
  // Only the second argument carries the count; the others stay 0. A failed
  // write is not acted on: the next tick writes again.
  (void)api_.OutputAllPWM(0, count, 0);
}

}  // namespace pidlab
