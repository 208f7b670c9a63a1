#include "display/ChartGeometry.h"

#include <charconv>
#include <cmath>
#include <limits>

#include "engine/Numeric.h"

namespace pidlab {

namespace {

int32_t SaturateToInt32(int64_t v) {
  if (v > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
  if (v < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(v);
}

}  // namespace

double ChartTimeScale(double t_scale) {
  // The negated test also catches NaN.
  return !(t_scale >= kMinTimeScale) ? kMinTimeScale : t_scale;
}

int32_t ChartColumn(double tau, double t_scale) {
  return TruncToInt32(tau * ChartTimeScale(t_scale));
}

int32_t ChartRow(double v, int32_t height) {
  return SaturateToInt32(int64_t{height} - TruncToInt32(kChartPixelsPerVolt * v));
}

int32_t LabelStep(double t_scale) {
  const double ts = ChartTimeScale(t_scale);
  if (ts > 50) return 1;
  if (ts > 20) return 2;
  // At most 60 / kMinTimeScale, well inside the 32-bit range. The guarded
  // scale never gives 0 here; the rule's 5 stays as the backstop of the modulo.
  const int32_t n = TruncToInt32(60 / ts + 0.01);
  return n == 0 ? 5 : n;
}

bool LabelDue(double t, int32_t t_whole, double h, double t_scale) {
  return std::fabs(t - t_whole) < h && t_whole % LabelStep(t_scale) == 0;
}

LabelText MakeLabelText(int32_t t_whole) {
  LabelText text;
  const auto result = std::to_chars(text.chars.data(), text.chars.data() + text.chars.size(), t_whole);
  text.length = static_cast<int32_t>(result.ptr - text.chars.data());
  return text;
}

int32_t LabelLeft(int32_t x0, int32_t length) {
  return SaturateToInt32(int64_t{x0} - int64_t{kLabelCharWidth} * length);
}

bool SweepEnds(double t_plot, double t_scale, int32_t width) {
  return t_plot * ChartTimeScale(t_scale) > width;
}

namespace detail {

MinorStart SegmentMinorStart(int64_t i, int64_t a, int64_t n) {
  // i and a are below 2^33, so 2 * i * a needs up to 67 bits.
  __extension__ using Wide = unsigned __int128;
  const Wide num = Wide(2) * static_cast<Wide>(i) * static_cast<Wide>(a) + static_cast<Wide>(n - 1);
  const Wide den = Wide(2) * static_cast<Wide>(n);
  return {static_cast<int64_t>(num / den), static_cast<int64_t>(num % den)};
}

}  // namespace detail

}  // namespace pidlab
