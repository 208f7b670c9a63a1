#pragma once
// The VM167 board's USB packets: encoding and decoding only, no I/O. Both
// directions are here, the host's and the board's, so that the driver and
// the virtual board speak from one description.
//
// Device: vendor 0x10CF, product 0x1670 (card 0) or 0x1671 (card 1);
// interface 0; bulk endpoints OUT 0x01 and IN 0x81; packets up to 64 bytes.
// Each request is a short write; a request that answers is followed by a
// read of its reply. Counts in replies are two bytes, low byte first.

#include <array>
#include <cstdint>
#include <optional>
#include <span>

#include "board/usb/UsbTransport.h"

namespace pidlab::usb {

inline constexpr uint16_t kVM167VendorId = 0x10CF;
inline constexpr uint16_t kVM167ProductBase = 0x1670;
inline constexpr int kVM167Cards = 2;
inline constexpr size_t kVM167MaxPacket = 64;
inline constexpr int kVM167AnalogChannels = 5;

// Request codes (byte 0).
enum class VM167Op : uint8_t {
  ReadAnalog = 0,     // byte 1 = channel - 1; reply bytes 1-2 = count
  ReadAllAnalog = 1,  // reply bytes 1-10 = five counts
  SetPwm = 3,         // byte 1 = PWM 1 count, byte 2 = PWM 2 count
  ReadDigital = 4,    // reply byte 1 = the digital inputs
  WriteDigital = 5,   // byte 1 = all digital outputs
  InOutMode = 8,      // byte 1 = low nibble's mode, byte 2 = high nibble's
  ReadVersion = 11,   // reply bytes 1-4
};

// A request: up to three bytes.
struct VM167Request {
  std::array<uint8_t, 3> bytes{};
  uint8_t size = 0;
  std::span<const uint8_t> Bytes() const { return {bytes.data(), size}; }
};

// A request as the board reads it.
struct VM167Command {
  VM167Op op = VM167Op::ReadAnalog;
  uint8_t arg1 = 0;  // missing bytes read as 0
  uint8_t arg2 = 0;
};

using VM167Counts = std::array<uint16_t, kVM167AnalogChannels>;

// The device to open for card 0 or 1 (others are taken modulo 2).
UsbDeviceProfile VM167Device(int card);

// Host side: requests. channel is 1..5 (others are held at the ends).
VM167Request EncodeVM167ReadAnalog(int channel);
VM167Request EncodeVM167ReadAllAnalog();
VM167Request EncodeVM167SetPwm(uint8_t pwm1, uint8_t pwm2);
VM167Request EncodeVM167ReadDigital();
VM167Request EncodeVM167WriteDigital(uint8_t outputs);
VM167Request EncodeVM167InOutMode(uint8_t low_nibble, uint8_t high_nibble);
VM167Request EncodeVM167ReadVersion();

// Host side: replies. nullopt for a reply too short to hold the answer; byte
// 0 of a reply is not interpreted. Counts are taken as they come.
std::optional<uint16_t> DecodeVM167Analog(std::span<const uint8_t> reply);
std::optional<VM167Counts> DecodeVM167AllAnalog(std::span<const uint8_t> reply);
std::optional<uint8_t> DecodeVM167Digital(std::span<const uint8_t> reply);
std::optional<std::array<uint8_t, 4>> DecodeVM167Version(std::span<const uint8_t> reply);

// Board side: nullopt for an empty request or an unknown code.
std::optional<VM167Command> DecodeVM167Command(std::span<const uint8_t> request);

// Board side: replies. Byte 0 echoes the request code.
using VM167Reply = std::array<uint8_t, 11>;
struct VM167ReplyPacket {
  VM167Reply bytes{};
  uint8_t size = 0;
  std::span<const uint8_t> Bytes() const { return {bytes.data(), size}; }
};
VM167ReplyPacket EncodeVM167AnalogReply(uint16_t count);
VM167ReplyPacket EncodeVM167AllAnalogReply(const VM167Counts& counts);
VM167ReplyPacket EncodeVM167DigitalReply(uint8_t inputs);
VM167ReplyPacket EncodeVM167VersionReply(const std::array<uint8_t, 4>& version);

}  // namespace pidlab::usb
