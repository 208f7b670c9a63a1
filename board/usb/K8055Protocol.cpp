/*
 * Builds and parses the K8055's fixed 8-byte packets for both ends of the link. The host encodes
 * reset and set-outputs packets and decodes the board's input reports, while the board side does
 * the reverse. K8055Device maps a card address to the USB device profile the transport opens.
 */
#include "board/usb/K8055Protocol.h"

namespace pidlab::usb {

UsbDeviceProfile K8055Device(int card) {
  UsbDeviceProfile profile;
  profile.vendor_id = kK8055VendorId;
  // The double modulo maps any card into 0..3, negative ones too. Card -1 gives (-1 % 4 + 4) % 4 =
  // 3, so product 0x5503, and card 5 gives 0x5501.
  profile.product_id =
      static_cast<uint16_t>(kK8055ProductBase + ((card % kK8055Cards) + kK8055Cards) % kK8055Cards);
  profile.interface_number = 0;
  profile.out_endpoint = 0x01;
  profile.in_endpoint = 0x81;
  profile.kind = EndpointKind::Interrupt;
  profile.detach_kernel_driver = true;  // the kernel's HID driver claims it first
  return profile;
}

K8055Packet EncodeK8055Reset() {
  // Only byte 0 is set, and the other seven bytes are zero-initialised.
  return K8055Packet{kK8055Reset};
}

K8055Packet EncodeK8055SetOutputs(const K8055Outputs& outputs) {
  return K8055Packet{kK8055SetOutputs, outputs.digital, outputs.analog1, outputs.analog2};
}

std::optional<K8055Input> DecodeK8055Input(std::span<const uint8_t> p) {
  if (p.size() < kK8055PacketSize) return std::nullopt;
  K8055Input in;
  in.digital = p[0];
  in.status = p[1];
  in.analog1 = p[2];
  in.analog2 = p[3];
  // Counters are put together low byte first, so bytes 0x34, 0x12 give 0x1234.
  in.counter1 = static_cast<uint16_t>(p[4] | (p[5] << 8));
  in.counter2 = static_cast<uint16_t>(p[6] | (p[7] << 8));
  return in;
}

K8055Packet EncodeK8055Input(const K8055Input& in) {
  return K8055Packet{in.digital,
                     in.status,
                     in.analog1,
                     in.analog2,
                     static_cast<uint8_t>(in.counter1 & 0xFF),
                     static_cast<uint8_t>(in.counter1 >> 8),
                     static_cast<uint8_t>(in.counter2 & 0xFF),
                     static_cast<uint8_t>(in.counter2 >> 8)};
}

std::optional<K8055Command> DecodeK8055Command(std::span<const uint8_t> p) {
  if (p.empty()) return std::nullopt;
  // Bytes past the end of the packet read as 0, so the one-byte packet {5} decodes as SetOutputs
  // with every output 0.
  const auto at = [&](size_t i) -> uint8_t { return i < p.size() ? p[i] : 0; };
  K8055Command c;
  c.command = p[0];
  c.outputs = {.digital = at(1), .analog1 = at(2), .analog2 = at(3)};
  return c;
}

}  // namespace pidlab::usb
