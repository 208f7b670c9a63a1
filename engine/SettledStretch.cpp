/*
 * Decides whether a stretch of output and measurement samples is settled. It computes the means of
 * u and y, y's spread about its mean, and a noise deviation from successive differences, which a
 * slow drift hardly raises. The stretch is settled when the spread stays within kSettledSpread
 * deviations or below kLeastSpread. HysteresisFromNoise scales that deviation into the relay's
 * eps.
 */
#include "engine/SettledStretch.h"

#include <algorithm>
#include <cmath>

namespace pidlab {

namespace {

template <class T>
SettledStretch Measure(std::span<const T> u, std::span<const T> y) {
  SettledStretch st;
  const size_t n = std::min(u.size(), y.size());
  if (n < 2) return st;
  st.ticks = static_cast<int>(n);
  for (size_t i = 0; i < n; ++i) {
    st.u += u[i];
    st.y += y[i];
  }
  st.u /= static_cast<double>(n);
  st.y /= static_cast<double>(n);
  // The difference of two independent draws has twice their variance.
  double diff = 0, about = 0;
  for (size_t i = 0; i < n; ++i) {
    const double dy = static_cast<double>(y[i]) - st.y;
    about += dy * dy;
    if (i > 0) {
      const double d = static_cast<double>(y[i]) - static_cast<double>(y[i - 1]);
      diff += d * d;
    }
  }
  // Example: y = 0,1,0,1 gives a deviation of sqrt(3/6) ≈ 0.71 and a spread of 0.5.
  st.y_deviation = std::sqrt(diff / (2.0 * static_cast<double>(n - 1)));
  st.y_spread = std::sqrt(about / static_cast<double>(n));
  st.settled = st.y_spread <= std::max(kSettledSpread * st.y_deviation, kLeastSpread);
  return st;
}

}  // namespace

SettledStretch MeasureSettled(std::span<const double> u, std::span<const double> y) {
  return Measure(u, y);
}

SettledStretch MeasureSettled(std::span<const float> u, std::span<const float> y) {
  return Measure(u, y);
}

double HysteresisFromNoise(const SettledStretch& before) {
  return kHysteresisDeviations * before.y_deviation;
}

}  // namespace pidlab
