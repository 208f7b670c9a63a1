#pragma once
// The K8055 (VM110) board's USB packets: encoding and decoding only, no I/O.
// Both directions are here, the host's and the board's, so that the driver
// and the virtual board speak from one description.
//
// Device: vendor 0x10CF, product 0x5500 + card address (0..3); interface 0,
// HID class; interrupt endpoints OUT 0x01 and IN 0x81; 8-byte packets.

#include <array>
#include <cstdint>
#include <optional>
#include <span>

#include "board/usb/UsbTransport.h"

namespace pidlab::usb {

inline constexpr uint16_t kK8055VendorId = 0x10CF;
inline constexpr uint16_t kK8055ProductBase = 0x5500;
inline constexpr int kK8055Cards = 4;  // card addresses 0..3
inline constexpr size_t kK8055PacketSize = 8;

using K8055Packet = std::array<uint8_t, kK8055PacketSize>;

// Output packet commands (byte 0).
inline constexpr uint8_t kK8055Reset = 0;
inline constexpr uint8_t kK8055SetOutputs = 5;

// Every output of the board; one packet sets them all.
struct K8055Outputs {
  uint8_t digital = 0;  // the eight digital outputs, bit 0 = output 1
  uint8_t analog1 = 0;  // counts, 0..255 spans 0..5 V
  uint8_t analog2 = 0;
  bool operator==(const K8055Outputs&) const = default;
};

// One input packet, which the board sends continuously.
struct K8055Input {
  uint8_t digital = 0;  // digital inputs
  uint8_t status = 0;   // status bits and card address
  uint8_t analog1 = 0;  // counts, 0..255 spans 0..5 V
  uint8_t analog2 = 0;
  // Pulse counters. The layout gives only their bytes (4-5 and 6-7); low
  // byte first is assumed, as in the VM167's replies. Nothing here uses them.
  uint16_t counter1 = 0;
  uint16_t counter2 = 0;
  bool operator==(const K8055Input&) const = default;
};

// A host packet as the board reads it.
struct K8055Command {
  uint8_t command = 0;
  K8055Outputs outputs;  // meaningful for kK8055SetOutputs
};

// The device to open for a card address 0..3 (others are taken modulo 4).
UsbDeviceProfile K8055Device(int card);

// Host side.
K8055Packet EncodeK8055Reset();
K8055Packet EncodeK8055SetOutputs(const K8055Outputs& outputs);
// nullopt for a packet shorter than 8 bytes; longer ones are read up to 8.
std::optional<K8055Input> DecodeK8055Input(std::span<const uint8_t> packet);

// Board side.
K8055Packet EncodeK8055Input(const K8055Input& input);
// nullopt for an empty packet; missing output bytes read as 0.
std::optional<K8055Command> DecodeK8055Command(std::span<const uint8_t> packet);

}  // namespace pidlab::usb
