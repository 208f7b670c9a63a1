#include "engine/Noise.h"

#include <chrono>

namespace pidlab {

int32_t NextRandom(ControllerState& s) {
  // 32-bit linear congruential generator; its low bits are weak, so the
  // 15 bits handed out are the top ones.
  s.noise_seed = s.noise_seed * 1664525u + 1013904223u;
  return static_cast<int32_t>(s.noise_seed >> 17);
}

void SeedNoise(ControllerState& s, uint32_t seed) {
  s.noise_seed = seed;
}

void SeedNoiseFromClock(ControllerState& s) {
  const auto now = std::chrono::system_clock::now().time_since_epoch();
  SeedNoise(s, static_cast<uint32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(now).count()));
}

double Noise(ControllerState& s, double sigma) {
  int32_t sum = 0;
  for (int i = 0; i < 12; ++i) sum += NextRandom(s);
  return sigma * (sum / 32767.0 / 12.0 - 0.5);
}

}  // namespace pidlab
