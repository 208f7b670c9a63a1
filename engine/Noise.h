#pragma once
// Measurement noise of the simulated process: sigma times the mean of 12
// uniform draws on 0..1, less 0.5. Nearly normal and centred on 0, never
// beyond +-sigma/2, with a standard deviation of sigma/12 (the 12 draws'
// 1/sqrt(12) over sqrt(12)): sigma is a level, not the standard deviation.
// Stored files and seeded runs rely on this very sequence.

#include <cstdint>

#include "engine/ControllerState.h"

namespace pidlab {

// Next integer of the generator, uniform on 0..32767.
int32_t NextRandom(ControllerState& s);
void SeedNoise(ControllerState& s, uint32_t seed);
// Seeds from the time of day, as a fresh run of the program does.
void SeedNoiseFromClock(ControllerState& s);
// Makes all 12 draws also when sigma is 0, so a run's random sequence does not
// depend on when the noise was switched on.
double Noise(ControllerState& s, double sigma);

}  // namespace pidlab
