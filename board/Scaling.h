#pragma once
// Input counts of the two boards' converters in volts. Counts are scaled as
// read, with no range test.

#include <cstdint>

namespace pidlab {

// K8055: 8-bit converter, 255 counts at 5 V.
constexpr double K8055CountToVolts(int32_t n) {
  return n * 5.0 / 255.0;
}

// VM167: 10-bit converter, 1023 counts at 5 V.
constexpr double VM167CountToVolts(int32_t n) {
  return n * 5.0 / 1023.0;
}

}  // namespace pidlab

// The byte an output count goes out in. Manual mode can ask for counts below
// 0 or above 255; the native drivers hold them at the ends of the range, the
// nearest level the converter has, rather than letting the byte wrap around
// (357 would otherwise give 101, a low output for a high request).
constexpr uint8_t OutputCountToByte(int32_t count) {
  return static_cast<uint8_t>(count < 0 ? 0 : count > 255 ? 255 : count);
}
