#pragma once
// The sweeping strip chart. The image is the chart's only memory: each tick
// adds one short segment per trace just behind an erased band, and nothing is
// ever redrawn from stored samples. Constructing it needs a QGuiApplication
// (the time labels are rendered from a font).

#include <QImage>
#include <QRect>
#include <cstdint>
#include <utility>
#include <vector>

#include "display/ChartPlan.h"
#include "engine/ControllerState.h"

namespace pidlab {

// The largest image pixels per logical pixel the chart draws at.
inline constexpr int kMaxChartScale = 4;

// The chart's scale for a device pixel ratio: rounded up, 1 to kMaxChartScale.
int ChartScaleFor(double device_pixel_ratio);

// What one chart step did, for the window.
struct ChartStep {
  QRect changed;                  // pixels painted in this step; empty when none
  bool one_shot_stopped = false;  // the sweep ended in one-shot mode: the chart stopped
};

class StripChart {
 public:
  // A chart of kChartWidth x kChartHeight logical pixels, drawn at `scale`
  // image pixels per logical pixel (1 to kMaxChartScale; a screen's device
  // pixel ratio rounded up), black until the first ClearChart. All geometry
  // stays in logical pixels; at scale k each logical pixel of a trace is a
  // k x k square and the labels use a font k times the size, so the image is
  // sharp on the screen. At scale 1 the image is exactly the logical chart.
  explicit StripChart(int scale = 1);
  int Scale() const { return scale_; }
  // An image rectangle (as Paint and ClearChart return) in logical pixels.
  QRect ToLogical(const QRect& image_rect) const;

  // The chart's share of the sample tick in one go: PlanChartStep, then Paint.
  ChartStep DrawChartStep(ControllerState& s, int32_t t_whole);
  // Paints a tick's plan: while its plot_on, erases the band ahead of the pen,
  // draws the shown segments and the time label.
  ChartStep Paint(const ChartPlan& plan);

  // Flood fill with bg from the top-left pixel over every 4-connected pixel
  // that is not the border colour RGB 128, 0, 0. Touches no state field.
  // Returns the bounding box of the filled pixels.
  QRect ClearChart(Colour bg);

  // Where the last painted segment ended, and the time (s) at column 0 of
  // its sweep: columns right of the pen hold the sweep before. pen is -1
  // while nothing has been painted since the last clear.
  int32_t Pen() const { return pen_; }
  double SweepStart() const { return sweep_start_; }

  const QImage& Image() const { return image_; }
  // For drawing outside the tick (tests, a border for the fill).
  QImage& Image() { return image_; }

 private:
  // Opaque label of second t_whole ending at pen column x0; adds the painted
  // box to `changed`.
  void DrawLabel(int32_t t_whole, int32_t x0, Colour digit, Colour bg, QRect& changed);

  // Calls dot(x, y) for each image pixel of the logical segment's k x k
  // squares that lies inside the image. The stroke is k image pixels wide,
  // so it reaches at most k - 1 image pixels into its end's logical pixel.
  template <typename Dot>
  void ScaledSegment(int32_t x0, int32_t y0, int32_t x1, int32_t y1, Dot&& dot) const;

  int scale_ = 1;
  QImage image_;
  int32_t pen_ = -1;
  double sweep_start_ = 0;
  // The label characters '0'..'9' and '-', rendered once into cells of
  // kLabelCharWidth x label_height_ pixels (1: ink), so that a label is a
  // plain copy into the image: exact colours, no painter and no allocation.
  int32_t label_height_ = 0;  // font height, pixels
  std::vector<uint8_t> glyph_cells_;
  // Flood-fill work space, kept between fills.
  std::vector<uint8_t> filled_;
  std::vector<std::pair<int32_t, int32_t>> seeds_;
};

}  // namespace pidlab
