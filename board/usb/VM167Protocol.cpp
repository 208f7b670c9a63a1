/*
 * Builds and parses the VM167's packets for both ends of the wire, without any I/O or stored
 * state. A request is an opcode byte plus up to two argument bytes, packed into a fixed array with
 * a used size. A reply echoes the opcode in byte 0, followed by 16-bit counts stored low byte
 * first. Host-side decoders check only that a reply is long enough and ignore byte 0; the
 * board-side decoder accepts only the seven known opcodes.
 */
#include "board/usb/VM167Protocol.h"

#include <algorithm>

namespace pidlab::usb {
namespace {

// Each overload sets size to the number of bytes given, so Bytes() spans just those; the unused
// array bytes stay zero.
VM167Request Request(VM167Op op) {
  return {{static_cast<uint8_t>(op)}, 1};
}
VM167Request Request(VM167Op op, uint8_t a) {
  return {{static_cast<uint8_t>(op), a}, 2};
}
VM167Request Request(VM167Op op, uint8_t a, uint8_t b) {
  return {{static_cast<uint8_t>(op), a, b}, 3};
}

// Joins two bytes low first: 0x34 at i and 0x02 at i + 1 give 0x0234 = 564. The caller must have
// checked that i + 1 is in range.
uint16_t CountAt(std::span<const uint8_t> p, size_t i) {
  return static_cast<uint16_t>(p[i] | (p[i + 1] << 8));
}

// The inverse of CountAt: 564 goes out as 0x34 and then 0x02.
void PutCount(VM167Reply& r, size_t i, uint16_t count) {
  r[i] = static_cast<uint8_t>(count & 0xFF);
  r[i + 1] = static_cast<uint8_t>(count >> 8);
}

}  // namespace

UsbDeviceProfile VM167Device(int card) {
  UsbDeviceProfile profile;
  profile.vendor_id = kVM167VendorId;
  // The double modulo maps any card, negative ones included, to 0 or 1: card 3 gives 1, and card
  // -1 gives (-1 + 2) % 2 = 1.
  profile.product_id =
      static_cast<uint16_t>(kVM167ProductBase + ((card % kVM167Cards) + kVM167Cards) % kVM167Cards);
  profile.interface_number = 0;
  profile.out_endpoint = 0x01;
  profile.in_endpoint = 0x81;
  profile.kind = EndpointKind::Bulk;
  // A kernel driver could bind to it; detaching is harmless when none does.
  profile.detach_kernel_driver = true;
  return profile;
}

VM167Request EncodeVM167ReadAnalog(int channel) {
  // Channel 0 becomes 1 and channel 9 becomes 5; the wire carries the channel minus one, so 1..5
  // go out as 0..4.
  const int c = std::clamp(channel, 1, kVM167AnalogChannels);
  return Request(VM167Op::ReadAnalog, static_cast<uint8_t>(c - 1));
}
VM167Request EncodeVM167ReadAllAnalog() {
  return Request(VM167Op::ReadAllAnalog);
}
VM167Request EncodeVM167SetPwm(uint8_t pwm1, uint8_t pwm2) {
  return Request(VM167Op::SetPwm, pwm1, pwm2);
}
VM167Request EncodeVM167ReadDigital() {
  return Request(VM167Op::ReadDigital);
}
VM167Request EncodeVM167WriteDigital(uint8_t outputs) {
  return Request(VM167Op::WriteDigital, outputs);
}
VM167Request EncodeVM167InOutMode(uint8_t low_nibble, uint8_t high_nibble) {
  return Request(VM167Op::InOutMode, low_nibble, high_nibble);
}
VM167Request EncodeVM167ReadVersion() {
  return Request(VM167Op::ReadVersion);
}

std::optional<uint16_t> DecodeVM167Analog(std::span<const uint8_t> p) {
  if (p.size() < 3) return std::nullopt;
  return CountAt(p, 1);
}

std::optional<VM167Counts> DecodeVM167AllAnalog(std::span<const uint8_t> p) {
  // Needs 11 bytes, the opcode and then five two-byte counts; longer replies are accepted and the
  // extra bytes are ignored.
  if (p.size() < 1 + 2 * kVM167AnalogChannels) return std::nullopt;
  VM167Counts counts{};
  for (size_t k = 0; k < counts.size(); ++k) counts[k] = CountAt(p, 1 + 2 * k);
  return counts;
}

std::optional<uint8_t> DecodeVM167Digital(std::span<const uint8_t> p) {
  if (p.size() < 2) return std::nullopt;
  return p[1];
}

std::optional<std::array<uint8_t, 4>> DecodeVM167Version(std::span<const uint8_t> p) {
  if (p.size() < 5) return std::nullopt;
  return std::array<uint8_t, 4>{p[1], p[2], p[3], p[4]};
}

std::optional<VM167Command> DecodeVM167Command(std::span<const uint8_t> p) {
  if (p.empty()) return std::nullopt;
  // Only the listed codes pass, so a code added to VM167Op must also be added here, or the board
  // side rejects it.
  switch (static_cast<VM167Op>(p[0])) {
    case VM167Op::ReadAnalog:
    case VM167Op::ReadAllAnalog:
    case VM167Op::SetPwm:
    case VM167Op::ReadDigital:
    case VM167Op::WriteDigital:
    case VM167Op::InOutMode:
    case VM167Op::ReadVersion:
      break;
    default:
      return std::nullopt;
  }
  // A one-byte SetPwm thus sets both PWM counts to 0; bytes past the third are ignored.
  return VM167Command{static_cast<VM167Op>(p[0]), p.size() > 1 ? p[1] : uint8_t{0},
                      p.size() > 2 ? p[2] : uint8_t{0}};
}

VM167ReplyPacket EncodeVM167AnalogReply(uint16_t count) {
  VM167ReplyPacket r{{static_cast<uint8_t>(VM167Op::ReadAnalog)}, 3};
  PutCount(r.bytes, 1, count);
  return r;
}

VM167ReplyPacket EncodeVM167AllAnalogReply(const VM167Counts& counts) {
  // 1 + 2 × 5 = 11 bytes, the whole VM167Reply array.
  VM167ReplyPacket r{{static_cast<uint8_t>(VM167Op::ReadAllAnalog)}, 1 + 2 * kVM167AnalogChannels};
  for (size_t k = 0; k < counts.size(); ++k) PutCount(r.bytes, 1 + 2 * k, counts[k]);
  return r;
}

VM167ReplyPacket EncodeVM167DigitalReply(uint8_t inputs) {
  return {{static_cast<uint8_t>(VM167Op::ReadDigital), inputs}, 2};
}

VM167ReplyPacket EncodeVM167VersionReply(const std::array<uint8_t, 4>& v) {
  return {{static_cast<uint8_t>(VM167Op::ReadVersion), v[0], v[1], v[2], v[3]}, 5};
}

}  // namespace pidlab::usb
