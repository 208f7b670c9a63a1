// The USB seam over libusb-1.0: synchronous transfers, which the board thread
// is free to wait on.

#include <libusb.h>

#include <memory>

#include "board/usb/UsbTransport.h"

namespace pidlab::usb {
namespace {

// Folds libusb's return codes into the seam's few outcomes. Any code not listed here becomes
// Failed.
UsbResult FromLibusb(int code) {
  switch (code) {
    case LIBUSB_SUCCESS:
      return UsbResult::Ok;
    case LIBUSB_ERROR_TIMEOUT:
      return UsbResult::Timeout;
    case LIBUSB_ERROR_NOT_FOUND:
      return UsbResult::NotFound;
    case LIBUSB_ERROR_ACCESS:
      return UsbResult::NoPermission;
    case LIBUSB_ERROR_BUSY:
      return UsbResult::Busy;
    case LIBUSB_ERROR_NO_DEVICE:
    case LIBUSB_ERROR_IO:  // what an unplug mid-transfer usually gives
      return UsbResult::Gone;
    default:
      return UsbResult::Failed;
  }
}

// Owns one opened handle with its interface claimed. Destroying it releases the interface first
// and then closes the handle.
class LibusbDevice final : public UsbDevice {
 public:
  LibusbDevice(libusb_device_handle* handle, const UsbDeviceProfile& profile)
      : handle_(handle), profile_(profile) {}
  ~LibusbDevice() override {
    // With auto-detach on, releasing gives the interface back to the kernel driver.
    libusb_release_interface(handle_, profile_.interface_number);
    libusb_close(handle_);
  }

  UsbResult Write(std::span<const uint8_t> packet, UsbTimeout timeout) override {
    int sent = 0;
    const UsbResult r = Transfer(profile_.out_endpoint, const_cast<uint8_t*>(packet.data()),
                                 static_cast<int>(packet.size()), sent, timeout);
    // A short write is reported as Timeout, so the caller treats it as undelivered instead of as
    // success.
    if (r == UsbResult::Ok && sent != static_cast<int>(packet.size())) return UsbResult::Timeout;
    return r;
  }

  UsbResult Read(std::span<uint8_t> buffer, size_t& received, UsbTimeout timeout) override {
    int got = 0;
    const UsbResult r =
        Transfer(profile_.in_endpoint, buffer.data(), static_cast<int>(buffer.size()), got, timeout);
    // After any failed transfer, received is reset to 0, so callers never act on a partial count.
    received = r == UsbResult::Ok ? static_cast<size_t>(got) : 0;
    return r;
  }

 private:
  UsbResult Transfer(uint8_t endpoint, uint8_t* data, int length, int& done, UsbTimeout timeout) {
    // libusb takes a timeout of 0 to mean no limit, so zero or negative timeouts are raised to 1
    // ms, which keeps every transfer bounded.
    const auto ms = static_cast<unsigned>(timeout.count() > 0 ? timeout.count() : 1);
    const int code = profile_.kind == EndpointKind::Interrupt
                         ? libusb_interrupt_transfer(handle_, endpoint, data, length, &done, ms)
                         : libusb_bulk_transfer(handle_, endpoint, data, length, &done, ms);
    return FromLibusb(code);
  }

  libusb_device_handle* handle_;
  const UsbDeviceProfile profile_;
};

class LibusbTransport final : public UsbTransport {
 public:
  LibusbTransport() {
    // If init fails, context_ stays null and every later Open reports Failed without calling
    // libusb.
    if (libusb_init(&context_) != LIBUSB_SUCCESS) context_ = nullptr;
  }
  ~LibusbTransport() override {
    if (context_) libusb_exit(context_);
  }

  UsbOpenResult Open(const UsbDeviceProfile& profile) override {
    if (!context_) return {UsbResult::Failed, nullptr};
    // Walk the list rather than open by ids, so that a device which is there
    // but not ours to open says "no permission" instead of "not found".
    libusb_device** list = nullptr;
    const ssize_t n = libusb_get_device_list(context_, &list);
    if (n < 0) return {FromLibusb(static_cast<int>(n)), nullptr};
    UsbResult result = UsbResult::NotFound;
    libusb_device_handle* handle = nullptr;
    // The walk stops at the first matching device that opens. A match that fails to open leaves
    // its result and the walk goes on, so with no successful open the last match's outcome is
    // returned. With no match at all, the result stays NotFound.
    for (ssize_t i = 0; i < n && !handle; ++i) {
      libusb_device_descriptor d{};
      if (libusb_get_device_descriptor(list[i], &d) != LIBUSB_SUCCESS) continue;
      if (d.idVendor != profile.vendor_id || d.idProduct != profile.product_id) continue;
      result = FromLibusb(libusb_open(list[i], &handle));
      if (result != UsbResult::Ok) handle = nullptr;
    }
    libusb_free_device_list(list, 1);
    // Gone here means the device vanished during the walk, so it is reported as not found.
    if (!handle) return {result == UsbResult::Gone ? UsbResult::NotFound : result, nullptr};

    if (profile.detach_kernel_driver)
      (void)libusb_set_auto_detach_kernel_driver(handle, 1);  // unsupported: nothing to detach
    // If the claim fails, the handle is closed here, because no LibusbDevice exists yet to close
    // it.
    const int claimed = libusb_claim_interface(handle, profile.interface_number);
    if (claimed != LIBUSB_SUCCESS) {
      libusb_close(handle);
      return {FromLibusb(claimed), nullptr};
    }
    return {UsbResult::Ok, std::make_unique<LibusbDevice>(handle, profile)};
  }

 private:
  libusb_context* context_ = nullptr;
};

}  // namespace

// Each call makes its own libusb context. The transport is returned even if initialisation failed,
// and then its opens report Failed.
std::shared_ptr<UsbTransport> MakeLibusbTransport() {
  return std::make_shared<LibusbTransport>();
}

}  // namespace pidlab::usb
