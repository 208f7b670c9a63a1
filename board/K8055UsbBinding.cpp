// The K8055 (VM110) program's board: our own USB driver over libusb.

#include <memory>

#include "board/Board.h"
#include "board/usb/UsbBoardDriver.h"

namespace pidlab {

std::unique_ptr<Board> MakeBoard() {
  return usb::MakeK8055Driver(usb::MakeLibusbTransport());
}

const char* BoardName() {
  return "VM110";
}

}  // namespace pidlab
