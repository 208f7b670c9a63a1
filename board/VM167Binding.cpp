// The VM167 program's board: the VM167 variant on the linked VM167 library
// (the board's own or the no-board stand-in).

#include <memory>

#include "board/Board.h"
#include "board/VM167Board.h"
#include "board/vendor/VM167.h"

namespace pidlab {

std::unique_ptr<Board> MakeBoard() {
  return std::make_unique<VM167Board>(VM167Api{
      .InOutMode = &::InOutMode,
      .OpenDevices = &::OpenDevices,
      .ReadAnalogChannel = &::ReadAnalogChannel,
      .OutputAllPWM = &::OutputAllPWM,
  });
}

const char* BoardName() {
  return "VM167";
}

}  // namespace pidlab
