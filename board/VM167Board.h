#pragma once
// The VM167 board: five 10-bit analogue inputs, the output on its pulse-width
// outputs.

#include <cstdint>

#include "board/Board.h"

namespace pidlab {

// The vendor calls this variant makes, passed in so that tests can record them.
struct VM167Api {
  int32_t (*InOutMode)(int32_t a, int32_t b, int32_t c);
  int32_t (*OpenDevices)();
  int32_t (*ReadAnalogChannel)(int32_t device, int32_t channel);
  int32_t (*OutputAllPWM)(int32_t first, int32_t count, int32_t third);
};

class VM167Board final : public Board {
 public:
  // All four calls must be set.
  explicit VM167Board(const VM167Api& api) : api_(api) {}

  // At start-up the modes are set first; a retry only opens.
  int32_t OpenBoard(OpenMode mode) override;
  // Inputs 1..5 give y_meas, x, xad3, xad4, xad5.
  BoardInputs ReadInputs() override;
  // The count goes to the pulse-width outputs.
  void WriteOutput(int32_t count) override;

 private:
  VM167Api api_;
};

}  // namespace pidlab
