#pragma once
// The operating point of a loop over a stretch of ticks, and whether y was
// settled over it: the relay experiment takes its default hysteresis and bias
// from such a stretch before it starts switching.
//
// Settled means: the standard deviation of y about its mean over the stretch
// is at most kSettledSpread times that of its noise (the noise estimated from
// successive differences, which a drift or a slow swing hardly touches), or
// at most kLeastSpread. A drift of more than about four noise deviations over
// the stretch, or a swing, fails it.

#include <span>

namespace pidlab {

inline constexpr double kSettledSpread = 1.5;
inline constexpr double kLeastSpread = 0.001;  // V: a noise-free y settles to this
// The hysteresis from the noise: this many standard deviations.
inline constexpr double kHysteresisDeviations = 3;

struct SettledStretch {
  double u = 0, y = 0;     // means, V
  double y_deviation = 0;  // standard deviation of y's noise, from successive differences, V
  double y_spread = 0;     // standard deviation of y about its mean, V
  int ticks = 0;
  bool settled = false;
};

SettledStretch MeasureSettled(std::span<const double> u, std::span<const double> y);
SettledStretch MeasureSettled(std::span<const float> u, std::span<const float> y);

double HysteresisFromNoise(const SettledStretch& before);

}  // namespace pidlab
