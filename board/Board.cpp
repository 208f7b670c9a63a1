/*
 * Turns the result of opening the board and the driver's current fault into the one-line text for
 * the board status field. A known fault always decides the text, and open_result is looked at only
 * when the fault is None.
 */
#include "board/Board.h"

namespace pidlab {

const char* BoardStatusText(int32_t open_result, BoardFault fault) {
  switch (fault) {
    case BoardFault::None:
      // With no fault, the sign of the open result decides. A result of 0 or more reads "Ok!", and
      // a negative one such as -1 reads "Not ok!".
      return open_result >= 0 ? "Ok!" : "Not ok!";
    case BoardFault::NotFound:
      return "Not ok! (no board found: the loop holds until one answers)";
    case BoardFault::NoPermission:
      return "Not ok! (no permission: see man pidlab)";
    case BoardFault::Busy:
      return "Not ok! (in use by another program)";
    case BoardFault::Lost:
      return "Not ok! (connection lost: the loop holds; reconnecting…)";
    case BoardFault::LoopStopped:
      return "Not ok! (the loop stopped: output held at 0 V; double-click to resume)";
    case BoardFault::Idle:
      return "Idle (simulating: the board's output is held at 0 V)";
    case BoardFault::AtCard1:
      return "Not ok! (board found at card address 1: set its jumpers to 0)";
    case BoardFault::AtCard2:
      return "Not ok! (board found at card address 2: set its jumpers to 0)";
    case BoardFault::AtCard3:
      return "Not ok! (board found at card address 3: set its jumpers to 0)";
    // Failed has no text of its own. It, and any value not listed here, leaves the switch and gets
    // the generic USB error text below.
    case BoardFault::Failed:
      break;
  }
  return "Not ok! (USB error)";
}

}  // namespace pidlab
