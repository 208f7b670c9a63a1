#pragma once
// The port through which the loop reaches the process: three board
// operations that hide which data-acquisition board a program drives. The
// engine owns this interface; board/ implements it.

#include <chrono>
#include <cstdint>

namespace pidlab {

// Inputs of one read, already scaled to volts.
struct BoardInputs {
  double y_meas = 0;  // input 1: the measurement
  double x = 0;       // input 2: the second measured signal
  double xad3 = 0;    // inputs 3 to 5: only boards with five inputs fill these
  double xad4 = 0;
  double xad5 = 0;
  bool has_extra_inputs = false;  // xad3..xad5 were read
  // The board was open and is away now (reconnecting): these are no
  // measurements, and the loop holds its state rather than act on them.
  bool held = false;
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
  Lost,          // it answered once, then fell silent or went away; reconnecting
  Failed,        // any other USB error
  LoopStopped,   // the loop stopped ticking; the board's own watchdog set 0 V
  Idle,          // the loop simulates: the board is open and held at 0 V
  // Not at card address 0, but at this one (the address jumpers).
  AtCard1,
  AtCard2,
  AtCard3,
};

class Board {
 public:
  virtual ~Board() = default;
  // 0 or more means a board answered (the vendor library's convention).
  // Never called by the tick; it may take as long as a USB open takes.
  virtual int32_t OpenBoard(OpenMode mode) = 0;
  // Called by every tick on the loop thread: must return at once.
  virtual BoardInputs ReadInputs() = 0;
  // count: 0..255 spans 0..5 V. What a board does with counts outside that
  // range is its own (the vendor libraries get them unchanged). Must return at once.
  virtual void WriteOutput(int32_t count) = 0;
  // The reason the board is not usable now. A vendor library tells nothing
  // beyond the open result, so by default nothing is known.
  virtual BoardFault Fault() const { return BoardFault::None; }
  // The board is open and answering now, whatever the last OpenBoard said (a
  // driver that reconnects by itself); false where a board cannot tell.
  virtual bool Answering() const { return false; }

  // The loop's watchdog, for boards with a thread of their own: while armed
  // (limit > 0), a board that gets no Heartbeat for longer than the limit
  // sets its output to 0 V, reports LoopStopped and takes no output until it
  // is opened again. Boards without a thread of their own cannot watch.
  virtual void ArmWatchdog(std::chrono::milliseconds /*limit*/) {}
  // Every tick, also while simulating: the loop is alive. Must return at once.
  virtual void Heartbeat() {}
  // The loop simulates (true) or drives the process again (false). A board
  // with a thread of its own holds its output at 0 V while idle and, back
  // from it, holds the loop until a fresh input. Must return at once.
  virtual void SetIdle(bool /*idle*/) {}
  // The program ends: the output goes to 0 V and this returns once the board
  // has it (or cannot be reached). The board is not used again.
  virtual void Shutdown() { WriteOutput(0); }
};

// A board that is never there: used by headless runs that only simulate.
class NoBoard final : public Board {
 public:
  int32_t OpenBoard(OpenMode) override { return -1; }
  BoardInputs ReadInputs() override { return {}; }
  void WriteOutput(int32_t) override {}
};

}  // namespace pidlab
