// The K8055 (VM110) program's board: the K8055 variant on the linked K8055D
// library (the board's own or the no-board stand-in).

#include <memory>

#include "board/Board.h"
#include "board/K8055Board.h"
#include "board/vendor/K8055D.h"

namespace pidlab {

std::unique_ptr<Board> MakeBoard() {
  return std::make_unique<K8055Board>(K8055Api{
      .OpenDevice = &::OpenDevice,
      .ReadAnalogChannel = &::ReadAnalogChannel,
      .OutputAnalogChannel = &::OutputAnalogChannel,
  });
}

const char* BoardName() {
  return "VM110";
}

}  // namespace pidlab
