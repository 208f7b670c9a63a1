#include "display/AxisTicks.h"

#include <cmath>

namespace pidlab {

namespace {
// Far more ticks than any axis shows: a guard against a step that is tiny
// compared with the range.
constexpr int kMaxTickValues = 1000;
}  // namespace

double NiceTickStep(double span, int max_ticks) {
  if (!(span > 0) || !std::isfinite(span) || max_ticks < 1) return 1;
  const double raw = span / max_ticks;
  const double decade = std::pow(10.0, std::floor(std::log10(raw)));
  for (const double m : {1.0, 2.0, 5.0, 10.0}) {
    // A hair of tolerance: 5 / 5 must give 1, not 2 from rounding.
    if (m * decade >= raw * (1 - 1e-9)) return m * decade;
  }
  return 10 * decade;
}

std::vector<double> TickValues(double low, double high, double step) {
  std::vector<double> ticks;
  if (!(step > 0) || !std::isfinite(low) || !std::isfinite(high) || !std::isfinite(step) || low > high)
    return ticks;
  const double eps = step * 1e-6;
  const double first = std::ceil((low - eps) / step);
  const double last = std::floor((high + eps) / step);
  if (last - first + 1 > kMaxTickValues) return ticks;
  for (double k = first; k <= last; ++k) {
    const double v = k * step;
    ticks.push_back(std::fabs(v) < eps ? 0.0 : v);
  }
  return ticks;
}

}  // namespace pidlab
