#pragma once
// Guards that keep the loop state finite and integer conversions defined,
// whatever values a parameter file or an extreme entry brings in.

#include <cmath>
#include <cstdint>
#include <limits>

namespace pidlab {

// v itself when finite; an overflow is held at the largest finite value of its
// sign, and NaN (only possible from inf - inf or 0 * inf) gives fallback.
inline double Finite(double v, double fallback) {
  if (std::isfinite(v)) return v;
  if (std::isnan(v)) return fallback;
  return v > 0 ? std::numeric_limits<double>::max() : -std::numeric_limits<double>::max();
}

// Truncation toward zero, held at the ends of the 32-bit range; NaN gives 0.
inline int32_t TruncToInt32(double v) {
  if (std::isnan(v)) return 0;
  if (v >= 2147483647.0) return std::numeric_limits<int32_t>::max();
  if (v <= -2147483648.0) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(v);
}

}  // namespace pidlab
