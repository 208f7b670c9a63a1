#pragma once
// Measurement noise of the simulated process: the mean of 12 uniform draws,
// close to normal, within +-sigma/2 and with a standard deviation near sigma/12.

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
