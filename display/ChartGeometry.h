#pragma once
// Arithmetic of the sweeping strip chart: where a time and a value land on the
// image, which seconds get a label and where, when the sweep ends, and which
// pixels a one-pixel segment covers. Pure functions without Qt, so that every
// pixel position can be checked without drawing.
//
// Columns count from 0 at the left, rows from 0 at the top. Every formula
// truncates toward zero and saturates at the 32-bit range: a diverging loop or
// an odd t_scale from a parameter file yields far-off coordinates, never an
// overflow.

#include <array>
#include <cstdint>
#include <cstdlib>

namespace pidlab {

// Size of the chart image, pixels.
inline constexpr int32_t kChartWidth = 722;
inline constexpr int32_t kChartHeight = 201;

// Vertical scale: 0 V on row H (just below the image), 5 V on row 1.
inline constexpr double kChartPixelsPerVolt = 40;
// Smallest horizontal scale, pixels per second. The "Tscale" button never goes
// below it; a parameter file may bring 0 or less, which the chart reads as this.
inline constexpr double kMinTimeScale = 0.001;
// Columns erased ahead of the pen each tick: X0 + 1 .. X0 + kEraseBandWidth.
inline constexpr int32_t kEraseBandWidth = 9;
// The time label is placed as if every character were this wide, pixels, so
// that it ends just left of the pen; its top edge is on row kLabelTop.
inline constexpr int32_t kLabelCharWidth = 6;
inline constexpr int32_t kLabelTop = 2;
// RGB of the pixels that stop the chart's flood fill.
inline constexpr uint32_t kFillBorderRgb = 0x800000;  // 128, 0, 0 as 0xRRGGBB

// t_scale as the chart uses it: below kMinTimeScale (or NaN) it is kMinTimeScale.
double ChartTimeScale(double t_scale);

// Column of sweep time tau (s): trunc(tau * t_scale).
int32_t ChartColumn(double tau, double t_scale);

// Row of a value v (V) on an image `height` rows high: height - trunc(40 v).
// Not clipped; held at the 32-bit range.
int32_t ChartRow(double v, int32_t height);

// Seconds between time labels: 1 above 50 pixels/s, 2 above 20, otherwise
// trunc(60 / t_scale + 0.01), which keeps labels about 60 pixels apart.
int32_t LabelStep(double t_scale);

// Whether the tick that started at time t (s, before its advance) with whole
// seconds t_whole writes a label: the first tick at or after a whole second
// (|t - t_whole| < h) whose second is a multiple of the label step.
bool LabelDue(double t, int32_t t_whole, double h, double t_scale);

// Decimal text of a label, at most 11 characters ("-2147483648").
struct LabelText {
  std::array<char, 11> chars{};
  int32_t length = 0;
};
LabelText MakeLabelText(int32_t t_whole);

// Left edge of a label of `length` characters for pen column x0:
// x0 - kLabelCharWidth * length, held at the 32-bit range.
int32_t LabelLeft(int32_t x0, int32_t length);

// Whether the sweep ends in this tick: t_plot * t_scale > width (strictly).
bool SweepEnds(double t_plot, double t_scale, int32_t width);

namespace detail {
// floor((2 * i * a + n - 1) / (2 * n)) and its remainder for 0 <= i, a <= n,
// with n up to 2^32: the product needs more than 64 bits.
struct MinorStart {
  int64_t offset;
  int64_t remainder;
};
MinorStart SegmentMinorStart(int64_t i, int64_t a, int64_t n);
}  // namespace detail

// Calls plot(x, y) for every pixel of the one-pixel segment from (x0, y0) to
// (x1, y1) that lies inside a width x height image, in order from the start.
// The end point itself is not part of the segment, so consecutive segments
// that share an end and a start paint that pixel once, and a segment of
// length 0 paints nothing.
//
// Bresenham's rule: along the major axis (the longer of |dx| and |dy|; x when
// equal) there is one pixel per step, and on the minor axis it is the pixel
// nearest the ideal line; when the line passes exactly between two pixels the
// one nearer the start is taken. In closed form, step i of n = |d major| has
// minor offset ceil(i * |d minor| / n - 1/2). This is what the classic
// incremental form gives with the decision variable 2 |d minor| - n, stepping
// when it is positive.
//
// Only steps whose pixel can be inside the image are visited, so a segment
// with an end far outside (a diverging signal) costs at most one image width
// or height of steps.
template <typename Plot>
void RasteriseSegment(int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t width, int32_t height,
                      Plot&& plot) {
  if (width <= 0 || height <= 0) return;
  const int64_t dx = int64_t{x1} - x0;
  const int64_t dy = int64_t{y1} - y0;
  const bool x_major = std::llabs(dx) >= std::llabs(dy);
  const int64_t d_major = x_major ? dx : dy;
  const int64_t d_minor = x_major ? dy : dx;
  const int64_t n = std::llabs(d_major);
  if (n == 0) return;
  const int64_t a = std::llabs(d_minor);
  const int64_t major_start = x_major ? x0 : y0;
  const int64_t minor_start = x_major ? y0 : x0;
  const int64_t major_dir = d_major > 0 ? 1 : -1;
  const int64_t minor_dir = d_minor >= 0 ? 1 : -1;
  const int64_t major_size = x_major ? width : height;
  const int64_t minor_size = x_major ? height : width;

  // Steps i in [first, last] put the major coordinate inside the image.
  int64_t first = major_dir > 0 ? -major_start : major_start - (major_size - 1);
  int64_t last = major_dir > 0 ? major_size - 1 - major_start : major_start;
  if (first < 0) first = 0;
  if (last > n - 1) last = n - 1;
  if (first > last) return;

  const int64_t two_n = 2 * n;
  const int64_t two_a = 2 * a;
  const detail::MinorStart m0 = detail::SegmentMinorStart(first, a, n);
  int64_t offset = m0.offset;
  int64_t remainder = m0.remainder;
  for (int64_t i = first; i <= last; ++i) {
    const int64_t major = major_start + major_dir * i;
    const int64_t minor = minor_start + minor_dir * offset;
    if (minor >= 0 && minor < minor_size) {
      if (x_major) {
        plot(static_cast<int32_t>(major), static_cast<int32_t>(minor));
      } else {
        plot(static_cast<int32_t>(minor), static_cast<int32_t>(major));
      }
    }
    remainder += two_a;
    if (remainder >= two_n) {  // a <= n: at most one step per pixel
      remainder -= two_n;
      ++offset;
    }
  }
}

}  // namespace pidlab
