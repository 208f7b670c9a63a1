#pragma once
// The K8055 (VM110) board: two 8-bit analogue inputs, one analogue output.

#include <cstdint>

#include "board/Board.h"

namespace pidlab {

// The vendor calls this variant makes, passed in so that tests can record them.
struct K8055Api {
  int32_t (*OpenDevice)(int32_t address);
  int32_t (*ReadAnalogChannel)(int32_t channel);
  int32_t (*OutputAnalogChannel)(int32_t channel, int32_t count);
};

class K8055Board final : public Board {
 public:
  // All three calls must be set.
  explicit K8055Board(const K8055Api& api) : api_(api) {}

  // The same call at start-up and on a retry.
  int32_t OpenBoard(OpenMode mode) override;
  // Input 1 gives y_meas, input 2 gives x; the board has no inputs 3..5.
  BoardInputs ReadInputs() override;
  // Analogue output 2.
  void WriteOutput(int32_t count) override;

 private:
  K8055Api api_;
};

}  // namespace pidlab
