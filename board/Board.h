#pragma once
// The three board operations that hide which data-acquisition board a
// program drives. Each program links exactly one board variant; the engine
// only sees this interface.

#include <cstdint>
#include <memory>

namespace pidlab {

// Inputs of one read, already scaled to volts.
struct BoardInputs {
  double y_meas = 0;  // input 1: the measurement
  double x = 0;       // input 2: the second measured signal
  double xad3 = 0;    // inputs 3 to 5: only boards with five inputs fill these
  double xad4 = 0;
  double xad5 = 0;
  bool has_extra_inputs = false;  // xad3..xad5 were read
};

enum class OpenMode {
  AtStartup,  // the first open, when the program starts
  Again,      // the operator asks to open the board once more
};

class Board {
 public:
  virtual ~Board() = default;
  // Returns the vendor library's result: 0 or more means a board answered.
  virtual int32_t OpenBoard(OpenMode mode) = 0;
  virtual BoardInputs ReadInputs() = 0;
  // count: 0..255 spans 0..5 V; counts outside that range are passed on as they are.
  virtual void WriteOutput(int32_t count) = 0;
};

// Text shown for the result of OpenBoard: "Ok!" or "Not ok!".
const char* BoardStatusText(int32_t open_result);

// A board that is never there: used by headless runs that only simulate.
class NoBoard final : public Board {
 public:
  int32_t OpenBoard(OpenMode) override { return -1; }
  BoardInputs ReadInputs() override { return {}; }
  void WriteOutput(int32_t) override {}
};

// Provided by the board variant that a program is linked with.
std::unique_ptr<Board> MakeBoard();
// Board name for the window caption, e.g. "VM110".
const char* BoardName();

}  // namespace pidlab
