#pragma once
// The seam under the board drivers: open a device by its ids, write a packet,
// read a packet with a timeout. Served by libusb for real boards and by the
// virtual board for tests and benchmarks.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

namespace pidlab::usb {

enum class UsbResult {
  Ok,
  Timeout,       // nothing moved within the timeout; the device may still be there
  NotFound,      // open: no device with these ids
  NoPermission,  // open: the device node is not ours (udev rule missing)
  Busy,          // open: another program claimed the interface
  Gone,          // the device went away (unplugged)
  Failed,        // any other error
};

enum class EndpointKind { Interrupt, Bulk };

// Everything the transport needs to reach one board.
struct UsbDeviceProfile {
  uint16_t vendor_id = 0;
  uint16_t product_id = 0;
  int interface_number = 0;
  uint8_t out_endpoint = 0x01;
  uint8_t in_endpoint = 0x81;
  EndpointKind kind = EndpointKind::Interrupt;
  // A kernel driver that holds the interface (the HID driver for a HID-class
  // board) is detached while we hold it and given back when we let go.
  bool detach_kernel_driver = false;
};

using UsbTimeout = std::chrono::milliseconds;

// One opened and claimed device. One thread may write while another reads
// (the transfers go to different endpoints); closing it (destruction)
// releases the interface.
class UsbDevice {
 public:
  virtual ~UsbDevice() = default;
  // The whole packet or an error.
  virtual UsbResult Write(std::span<const uint8_t> packet, UsbTimeout timeout) = 0;
  // One packet into buffer; received tells how many bytes came.
  virtual UsbResult Read(std::span<uint8_t> buffer, size_t& received, UsbTimeout timeout) = 0;
};

struct UsbOpenResult {
  UsbResult result = UsbResult::Failed;
  std::unique_ptr<UsbDevice> device;  // set when result is Ok
};

// Must outlive every device it opened.
class UsbTransport {
 public:
  virtual ~UsbTransport() = default;
  virtual UsbOpenResult Open(const UsbDeviceProfile& profile) = 0;
};

// The libusb-1.0 transport, for the real boards.
std::shared_ptr<UsbTransport> MakeLibusbTransport();

}  // namespace pidlab::usb
