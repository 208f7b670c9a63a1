// The VM167 program's board: our own USB driver over libusb.

#include <memory>

#include "board/Board.h"
#include "board/usb/UsbBoardDriver.h"

namespace pidlab {

std::unique_ptr<Board> MakeBoard() {
  return usb::MakeVM167Driver(usb::MakeLibusbTransport());
}

const char* BoardName() {
  return "VM167";
}

}  // namespace pidlab
