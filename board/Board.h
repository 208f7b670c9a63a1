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

// Why a board cannot be used, as far as its driver can tell.
enum class BoardFault {
  None,          // nothing known against it
  NotFound,      // no such board on the bus
  NoPermission,  // the device is there but this user may not open it
  Busy,          // another program holds it
  Lost,          // it answered once, then a transfer failed (unplugged?)
  Failed,        // any other USB error
};

class Board {
 public:
  virtual ~Board() = default;
  // 0 or more means a board answered (the vendor library's convention).
  // Never called by the tick; it may take as long as a USB open takes.
  virtual int32_t OpenBoard(OpenMode mode) = 0;
  // Called by every tick on the window thread: must return at once.
  virtual BoardInputs ReadInputs() = 0;
  // count: 0..255 spans 0..5 V. What a board does with counts outside that
  // range is its own (the vendor libraries get them unchanged). Must return at once.
  virtual void WriteOutput(int32_t count) = 0;
  // The reason the board is not usable now. A vendor library tells nothing
  // beyond the open result, so by default nothing is known.
  virtual BoardFault Fault() const { return BoardFault::None; }
};

// Text shown in the board status field: "Ok!" when the open succeeded and no
// fault is known since, otherwise "Not ok!" followed by the reason if one is
// known, e.g. "Not ok! (no permission: see README)".
const char* BoardStatusText(int32_t open_result, BoardFault fault = BoardFault::None);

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
