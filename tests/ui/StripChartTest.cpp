// The strip chart on its image: segments, erase band, time labels, the sweep's
// wrap and one-shot stop, trace selection, the flood fill, odd inputs, and
// the widget that shows it. Most cases run the real sample tick with the
// chart in its hook; single steps set the chart fields directly.
#include <gtest/gtest.h>

#include <QImage>
#include <QPixmap>
#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <vector>

#include "display/ChartGeometry.h"
#include "display/ChartPlan.h"
#include "engine/EngineStartup.h"
#include "engine/Numeric.h"
#include "engine/SampleTick.h"
#include "engine/SettingRules.h"
#include "ui/ChartWidget.h"
#include "ui/StripChart.h"

using namespace pidlab;

namespace {

const Colour kBorder = Rgb(128, 0, 0);
const Colour kMarker = Rgb(1, 2, 3);  // "not touched by this step"

class ChartHooks : public TickHooks {
 public:
  explicit ChartHooks(StripChart& chart) : chart_(chart) {}
  void DrawChartStep(ControllerState& s, const TickValues& tv) override {
    pen_column = ChartColumn(s.t_plot, s.t_scale);
    t_whole = tv.t_whole;
    last = chart_.DrawChartStep(s, tv.t_whole);
  }
  int32_t pen_column = 0;  // X0 of the last tick
  int32_t t_whole = 0;
  ChartStep last;

 private:
  StripChart& chart_;
};

class Chart : public ::testing::Test {
 protected:
  std::unique_ptr<ControllerState> owned = std::make_unique<ControllerState>();
  ControllerState& s = *owned;
  NoBoard board;  // y and x read as 0 V
  StripChart chart;
  ChartHooks hooks{chart};

  void SetUp() override { Fresh(); }

  // The state as at start-up, the chart cleared.
  void Fresh() {
    s = ControllerState();
    StartEngine(s, board, 1u);
    chart.ClearChart(s.bg_color);
  }

  ChartStep Tick() {
    SampleTick(s, board, hooks);
    return hooks.last;
  }

  // u held at v by manual mode.
  void HoldOutput(double v) {
    SetManual(s, true);
    SetUMan(s, v);
  }

  // A single step with pen column 30 (t_plot 10 s at 3 pixels/s) and end
  // column 30 + 3 h, at a time that writes no label.
  ChartStep StepAt30(double h) {
    s.t_scale = 3;
    s.t_plot = 10;
    s.t = 10;
    s.h = h;
    return chart.DrawChartStep(s, 10);
  }

  Colour At(int x, int y) const {
    const QRgb p = chart.Image().pixel(x, y);
    return Rgb(qRed(p), qGreen(p), qBlue(p));
  }

  // Pixels of colour c in columns [left, right], all rows.
  std::vector<QPoint> PixelsOf(Colour c, int left, int right) const {
    std::vector<QPoint> out;
    for (int x = std::max(left, 0); x <= std::min(right, kChartWidth - 1); ++x) {
      for (int y = 0; y < kChartHeight; ++y) {
        if (At(x, y) == c) out.emplace_back(x, y);
      }
    }
    return out;
  }

  static std::vector<QPoint> Segment(int x0, int y0, int x1, int y1) {
    std::vector<QPoint> out;
    RasteriseSegment(x0, y0, x1, y1, kChartWidth, kChartHeight,
                     [&](int x, int y) { out.emplace_back(x, y); });
    std::sort(out.begin(), out.end(),
              [](QPoint a, QPoint b) { return a.x() != b.x() ? a.x() < b.x() : a.y() < b.y(); });
    return out;
  }
};

// --- One step ------------------------------------------------------------------------

TEST_F(Chart, SegmentsRunFromLastRowsToNewRowsWithoutTheirEnds) {
  chart.ClearChart(kMarker);
  s.show_x = s.show_z = s.show_P = true;
  s.y_prev = 1;        // row 161
  s.y_f = 2;           // row 121
  s.u_prev = s.u = 4;  // row 41
  s.x_sel_prev = 3;    // row 81
  s.x = 3.5;           // row 61
  s.z_sel_prev = 0.5;  // row 181
  s.ref = 0.75;        // row 171
  s.row_P = 50;        // the P row of the tick before
  s.u_P = 2.5;         // row 101
  const QImage before = chart.Image();

  // h = 5: the end column 45 lies beyond the erase band 31..39.
  const ChartStep step = StepAt30(5);

  EXPECT_EQ(s.row_P_prev, 50);
  EXPECT_EQ(s.row_P, 101);
  for (int x = 30; x < 45; ++x) EXPECT_EQ(At(x, 41), s.u_color) << x;
  EXPECT_EQ(At(45, 41), kMarker);  // end points stay untouched
  EXPECT_EQ(At(45, 121), kMarker);
  EXPECT_EQ(At(45, 101), kMarker);
  EXPECT_EQ(At(30, 161), s.y_color);
  EXPECT_EQ(At(30, 50), s.P_color);
  EXPECT_EQ(At(45, 100), s.P_color);  // a steep segment reaches the end column one row short

  // The whole picture: band first, then the traces in their order.
  QImage expected = before;
  for (int x = 31; x <= 39; ++x) {
    for (int y = 0; y < kChartHeight; ++y) expected.setPixel(x, y, qRgb(0, 0, 0));
  }
  auto paint = [&](int y0, int y1, Colour c) {
    for (QPoint p : Segment(30, y0, 45, y1)) expected.setPixel(p, qRgb(c & 0xFF, (c >> 8) & 0xFF, c >> 16));
  };
  paint(161, 121, s.y_color);
  paint(41, 41, s.u_color);
  paint(81, 61, s.x_color);
  paint(181, 171, s.z_color);
  paint(50, 101, s.P_color);
  EXPECT_EQ(chart.Image(), expected);
  EXPECT_EQ(step.changed, QRect(30, 0, 16, kChartHeight));
  EXPECT_FALSE(step.one_shot_stopped);
}

TEST_F(Chart, LaterTracesPaintOverEarlierOnes) {
  struct Case {
    bool x, z, P, I, D;
    Colour ControllerState::*winner;
  };
  const Case cases[] = {
      {true, true, true, true, true, &ControllerState::D_color},
      {true, true, true, true, false, &ControllerState::I_color},
      {true, true, true, false, false, &ControllerState::P_color},
      {true, true, false, false, false, &ControllerState::z_color},
      {true, false, false, false, false, &ControllerState::x_color},
      {false, false, false, false, false, &ControllerState::u_color},
  };
  for (const Case& c : cases) {
    chart.ClearChart(s.bg_color);
    // Every trace flat on row 101.
    s.y_prev = s.y_f = s.u_prev = s.u = 2.5;
    s.x_sel_prev = s.x = s.z_sel_prev = s.ref = 2.5;
    s.row_P = s.row_I = s.row_D = 101;
    s.u_P = s.u_I = s.u_D = 2.5;
    s.show_x = c.x;
    s.show_z = c.z;
    s.show_P = c.P;
    s.show_I = c.I;
    s.show_D = c.D;
    StepAt30(1);
    for (int x : {30, 31, 32}) EXPECT_EQ(At(x, 101), s.*c.winner) << "column " << x;
    EXPECT_EQ(At(33, 101), s.bg_color);
  }
}

TEST_F(Chart, ValuesLandOnTheirRows) {
  // A held signal draws a flat line; 0 V lies just below the image.
  struct Case {
    double v;
    int row;  // -1: not visible
  };
  const Case cases[] = {{5, 1},  {2.5, 101}, {0.025, 200}, {5.049, 0},
                        {0, -1}, {5.05, -1}, {-3, -1},     {80, -1}};
  for (const Case& c : cases) {
    chart.ClearChart(s.bg_color);
    s.y_prev = s.y_f = 0;
    s.show_z = false;
    s.u_prev = s.u = c.v;
    StepAt30(1);
    const std::vector<QPoint> drawn = PixelsOf(s.u_color, 0, kChartWidth - 1);
    if (c.row < 0) {
      EXPECT_TRUE(drawn.empty()) << "v = " << c.v;
    } else {
      EXPECT_EQ(drawn, (std::vector<QPoint>{{30, c.row}, {31, c.row}, {32, c.row}})) << "v = " << c.v;
    }
  }
}

TEST_F(Chart, EraseBandIsNineColumnsOfBackgroundAheadOfThePen) {
  struct Case {
    double t_plot;
    QRect band;
  };
  const Case cases[] = {
      {10, QRect(31, 0, 9, kChartHeight)},
      {0, QRect(1, 0, 9, kChartHeight)},
      {238.4, QRect(716, 0, 6, kChartHeight)},  // cut at the right edge
      {240.6, QRect()},                         // pen on the last column: nothing left
  };
  for (const Case& c : cases) {
    chart.ClearChart(kMarker);
    s.bg_color = Rgb(9, 9, 9);
    s.y_prev = s.y_f = s.u_prev = s.u = 0;  // traces below the image
    s.show_z = false;
    s.t_scale = 3;
    s.t_plot = c.t_plot;
    s.t = 0.5;
    s.h = 0.1;
    const ChartStep step = chart.DrawChartStep(s, 0);
    EXPECT_EQ(step.changed, c.band) << "t_plot = " << c.t_plot;
    for (int x = 0; x < kChartWidth; ++x) {
      const Colour expected = c.band.contains(x, 0) ? s.bg_color : kMarker;
      ASSERT_EQ(At(x, 0), expected) << "column " << x;
      ASSERT_EQ(At(x, kChartHeight - 1), expected) << "column " << x;
    }
  }
}

TEST_F(Chart, StoppedChartPaintsNothingButKeepsRowsAndSweepGoing) {
  s.plot_on = false;
  s.row_P = 77;
  s.u_P = 1;       // row 161
  s.t_plot = 300;  // beyond the right edge at 3 pixels/s
  const QImage before = chart.Image();
  s.t = 20;  // a label second
  const ChartStep step = chart.DrawChartStep(s, 20);
  EXPECT_EQ(chart.Image(), before);
  EXPECT_TRUE(step.changed.isEmpty());
  EXPECT_EQ(s.row_P_prev, 77);
  EXPECT_EQ(s.row_P, 161);
  EXPECT_EQ(s.t_plot, 0);
  EXPECT_FALSE(s.plot_on);
  EXPECT_FALSE(step.one_shot_stopped);
}

// --- Time labels -----------------------------------------------------------------------

TEST_F(Chart, LabelOfSecondZeroFallsLeftOfTheImage) {
  const ChartStep first = Tick();  // t = 0: label "0" at column -6
  EXPECT_GE(first.changed.left(), 0);
  EXPECT_TRUE(PixelsOf(s.digit_color, 0, kChartWidth - 1).empty());
}

TEST_F(Chart, LabelIsOpaqueAndEndsLeftOfThePen) {
  do Tick();
  while (!LabelDue(s.t, TruncToInt32(s.t), s.h, s.t_scale));
  // Paint the top of the chart so that the label's box shows.
  for (int x = 0; x < kChartWidth; ++x) {
    for (int y = 0; y < 30; ++y) chart.Image().setPixel(x, y, qRgb(1, 2, 3));
  }
  Tick();
  ASSERT_EQ(hooks.t_whole, 20);
  const int x0 = hooks.pen_column;
  ASSERT_EQ(x0, 60);

  // "20": two 6-pixel cells, columns 48..59, from row 2 down one font height.
  int bottom = 2;
  while (bottom < 30 && At(48, bottom) != kMarker) ++bottom;
  EXPECT_GE(bottom - 2, 9);
  EXPECT_LE(bottom - 2, 20);
  int digits_in_cell[2] = {0, 0};
  for (int y = 0; y < 30; ++y) {
    for (int x = x0 - 14; x < x0; ++x) {
      const bool in_box = x >= x0 - 12 && y >= 2 && y < bottom;
      const Colour c = At(x, y);
      if (!in_box) {
        ASSERT_EQ(c, kMarker) << x << "," << y;
      } else {
        ASSERT_TRUE(c == s.bg_color || c == s.digit_color) << x << "," << y;
        if (c == s.digit_color) ++digits_in_cell[(x - (x0 - 12)) / 6];
      }
    }
    EXPECT_EQ(At(x0, y), kMarker) << "pen column, row " << y;
  }
  EXPECT_GT(digits_in_cell[0], 0);
  EXPECT_GT(digits_in_cell[1], 0);
  EXPECT_EQ(hooks.last.changed.left(), x0 - 12);
}

TEST_F(Chart, LabelsOfOneSweepAreAboutSixtyPixelsApart) {
  struct Case {
    double t_scale;
    int32_t step;
  };
  const Case cases[] = {{3, 20}, {30, 2}, {60, 1}, {10, 6}, {0.5, 120}};
  for (const Case& c : cases) {
    Fresh();  // as "Tscale" leaves it: t = t_plot = 0, chart cleared
    s.t_scale = c.t_scale;
    std::vector<int32_t> seconds, columns;
    double last_t_plot = -1;
    while (s.t_plot > last_t_plot) {
      last_t_plot = s.t_plot;
      const ChartStep step = Tick();
      // Nothing but a label reaches left of the pen.
      if (!step.changed.isEmpty() && step.changed.left() < hooks.pen_column) {
        seconds.push_back(hooks.t_whole);
        columns.push_back(hooks.pen_column);
      }
    }
    ASSERT_GE(seconds.size(), 10u) << "t_scale = " << c.t_scale;
    const double slack = s.h * c.t_scale + 1;  // a label may come one tick late
    for (size_t k = 0; k < seconds.size(); ++k) {
      EXPECT_EQ(seconds[k], static_cast<int32_t>(k + 1) * c.step) << "t_scale = " << c.t_scale;
      if (k > 0) {
        EXPECT_NEAR(columns[k] - columns[k - 1], 60, slack) << "t_scale = " << c.t_scale;
      }
    }
    EXPECT_GT(columns.back(), kChartWidth - 60 - slack);
    if (c.t_scale == 3) {
      for (size_t k = 0; k < columns.size(); ++k) EXPECT_EQ(columns[k], 60 * static_cast<int32_t>(k + 1));
    }
  }
}

// --- Sweep ---------------------------------------------------------------------------

TEST_F(Chart, SweepWrapsInTick2408AndOneShotStopsThere) {
  for (const bool one_shot : {false, true}) {
    Fresh();
    s.one_shot = one_shot;
    for (int i = 1; i <= 2407; ++i) {
      ASSERT_FALSE(Tick().one_shot_stopped) << "tick " << i;
    }
    EXPECT_NEAR(s.t_plot, 240.7, 1e-9);
    EXPECT_TRUE(s.plot_on);

    const ChartStep wrap = Tick();
    EXPECT_EQ(s.t_plot, 0.1);  // wrapped to 0, then advanced
    EXPECT_EQ(wrap.one_shot_stopped, one_shot);
    EXPECT_EQ(s.plot_on, !one_shot);
    EXPECT_EQ(s.one_shot, one_shot);

    const QImage before = chart.Image();
    const ChartStep next = Tick();  // the new sweep starts at col(h) = 0
    if (one_shot) {
      EXPECT_TRUE(next.changed.isEmpty());
      EXPECT_EQ(chart.Image(), before);
    } else {
      EXPECT_EQ(next.changed, QRect(1, 0, 9, kChartHeight));
    }
  }
}

// --- Trace selection -------------------------------------------------------------------

TEST_F(Chart, SwitchingASelectionDrawsOneSegmentFromTheOldSignalToTheNew) {
  struct Case {
    bool x_trace;  // else the z trace
    double ControllerState::*to;
    double value;  // of the new signal
    int old_row, new_row;
  };
  const Case cases[] = {
      {true, &ControllerState::ref, 2, 201, 121},          // x (0 V) to ref
      {false, &ControllerState::sat_plot, 2.5, 197, 101},  // ref (0.1 V) to Sat at 0 %
  };
  for (const Case& c : cases) {
    Fresh();
    s.t_scale = 30;  // 3 columns per tick
    HoldOutput(0);   // u below the image
    s.show_x = c.x_trace;
    s.show_z = !c.x_trace;
    const Colour colour = c.x_trace ? s.x_color : s.z_color;
    for (int i = 0; i < 10; ++i) Tick();

    s.*c.to = c.value;
    (c.x_trace ? s.x_sel : s.z_sel) = c.to;
    const int x0 = ChartColumn(s.t_plot, s.t_scale);
    const int x1 = ChartColumn(s.t_plot + s.h, s.t_scale);
    Tick();
    const std::vector<QPoint> switched = Segment(x0, c.old_row, x1, c.new_row);
    EXPECT_EQ(PixelsOf(colour, x0, x0 + 9), switched);

    // From then on the trace follows the new signal.
    const int next_x0 = ChartColumn(s.t_plot, s.t_scale);
    const int next_x1 = ChartColumn(s.t_plot + s.h, s.t_scale);
    Tick();
    std::vector<QPoint> both = switched;
    for (QPoint p : Segment(next_x0, c.new_row, next_x1, c.new_row)) both.push_back(p);
    std::sort(both.begin(), both.end(),
              [](QPoint a, QPoint b) { return a.x() != b.x() ? a.x() < b.x() : a.y() < b.y(); });
    EXPECT_EQ(PixelsOf(colour, x0, next_x0 + 9), both);
  }
}

// --- Flood fill --------------------------------------------------------------------------

TEST_F(Chart, ClearWithoutBorderPixelsFillsTheWholeImage) {
  s.show_x = s.show_P = s.show_I = s.show_D = true;
  for (int i = 0; i < 300; ++i) Tick();
  const Colour bg = Rgb(7, 8, 9);
  EXPECT_EQ(chart.ClearChart(bg), QRect(0, 0, kChartWidth, kChartHeight));
  EXPECT_EQ(PixelsOf(bg, 0, kChartWidth - 1).size(), static_cast<size_t>(kChartWidth * kChartHeight));
}

TEST_F(Chart, FillSpreadsFourWaysAndStopsAtTheBorderColour) {
  chart.ClearChart(kMarker);
  QImage& image = chart.Image();
  const QRgb border = qRgb(128, 0, 0);
  const QRgb red = qRgb(255, 0, 0);
  const QRgb green = qRgb(0, 255, 0);
  // A framed box with a red interior.
  for (int x = 100; x <= 200; ++x) {
    for (int y = 50; y <= 150; ++y) {
      const bool edge = x == 100 || x == 200 || y == 50 || y == 150;
      image.setPixel(x, y, edge ? border : red);
    }
  }
  // A diamond of diagonal steps: closed for a 4-way fill, open for an 8-way one.
  for (int x = 360; x <= 440; ++x) {
    const int half = 40 - std::abs(x - 400);
    image.setPixel(x, 100 - half, border);
    image.setPixel(x, 100 + half, border);
    for (int y = 100 - half + 1; y < 100 + half; ++y) image.setPixel(x, y, green);
  }
  // Walls open alternately at the bottom and at the top: the fill has to go
  // down and up again to reach the right end.
  for (int k = 0; k < 8; ++k) {
    const int x = 500 + 20 * k;
    const int top = k % 2 == 0 ? 0 : 20;
    const int bottom = k % 2 == 0 ? 180 : kChartHeight - 1;
    for (int y = top; y <= bottom; ++y) image.setPixel(x, y, border);
  }
  const QImage before = image;

  const Colour bg = Rgb(0, 0, 60);
  EXPECT_EQ(chart.ClearChart(bg), QRect(0, 0, kChartWidth, kChartHeight));
  for (int x = 0; x < kChartWidth; ++x) {
    for (int y = 0; y < kChartHeight; ++y) {
      const QRgb was = before.pixel(x, y);
      const Colour now = At(x, y);
      if (was == border) {
        ASSERT_EQ(now, kBorder) << x << "," << y;
      } else if (was == red || was == green) {
        ASSERT_EQ(now, Rgb(qRed(was), qGreen(was), qBlue(was))) << x << "," << y;
      } else {
        ASSERT_EQ(now, bg) << x << "," << y;
      }
    }
  }

  // A border pixel at the start fills nothing.
  image.setPixel(0, 0, border);
  const QImage blocked = image;
  EXPECT_TRUE(chart.ClearChart(Rgb(255, 255, 255)).isEmpty());
  EXPECT_EQ(chart.Image(), blocked);
}

TEST_F(Chart, FillInTheBorderColourItselfStillEnds) {
  // Filled pixels then look like border pixels; the fill must neither loop
  // nor stop at them.
  chart.ClearChart(kMarker);
  EXPECT_EQ(chart.ClearChart(kBorder), QRect(0, 0, kChartWidth, kChartHeight));
  EXPECT_EQ(PixelsOf(kBorder, 0, kChartWidth - 1).size(), static_cast<size_t>(kChartWidth * kChartHeight));
}

TEST_F(Chart, TraceInTheBorderColourSplitsTheChartForTheFill) {
  s.bg_color = Rgb(10, 20, 30);
  s.u_color = kBorder;
  s.show_z = false;
  chart.ClearChart(s.bg_color);
  HoldOutput(2.5);  // row 101 across one sweep
  for (int i = 0; i < 2407; ++i) Tick();
  for (int x = 0; x < kChartWidth; ++x) ASSERT_EQ(At(x, 101), kBorder) << x;

  const Colour fill = Rgb(200, 200, 200);
  EXPECT_EQ(chart.ClearChart(fill), QRect(0, 0, kChartWidth, 101));
  for (int x = 1; x < kChartWidth; ++x) {
    ASSERT_EQ(At(x, 100), fill) << x;
    ASSERT_EQ(At(x, 102), s.bg_color) << x;
    ASSERT_EQ(At(x, 200), s.bg_color) << x;
  }
}

// --- Odd inputs ----------------------------------------------------------------------------

TEST_F(Chart, OddScalesAndDivergingSignalsStayInsideTheImage) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  for (const double t_scale : {0.0, -4.0, 1e-300, 1e300, nan}) {
    Fresh();
    s.t_scale = t_scale;
    s.show_x = s.show_z = s.show_P = s.show_I = s.show_D = true;
    s.x_sel = &ControllerState::u_D;
    s.z_sel = &ControllerState::u_I;
    SetK(s, 1e300);
    SetRef(s, 3);
    HoldOutput(-1e300);
    for (int i = 0; i < 100; ++i) {
      const ChartStep step = Tick();
      ASSERT_TRUE(step.changed.isEmpty() || QRect(0, 0, kChartWidth, kChartHeight).contains(step.changed))
          << "t_scale = " << t_scale << ", tick " << i;
      ASSERT_TRUE(std::isfinite(s.t_plot));
    }
    // The chart reads the scale and never repairs it.
    if (!std::isnan(t_scale)) {
      EXPECT_EQ(s.t_scale, t_scale);
    }
  }
  // The pen and a due label far right of the image: nothing to paint.
  s.t_scale = 1e300;
  s.t_plot = 5;
  s.t = 5.05;
  const QImage before = chart.Image();
  EXPECT_TRUE(chart.DrawChartStep(s, 5).changed.isEmpty());
  EXPECT_EQ(chart.Image(), before);
}

// --- Widget ----------------------------------------------------------------------------------

TEST_F(Chart, WidgetShowsTheImageOneToOne) {
  ChartWidget widget(&chart);
  EXPECT_EQ(widget.size(), QSize(kChartWidth, kChartHeight));
  s.show_x = s.show_P = true;
  for (int i = 0; i < 300; ++i) widget.Refresh(Tick().changed);
  const QImage shown = widget.grab().toImage().convertToFormat(QImage::Format_RGB32);
  EXPECT_EQ(shown, chart.Image());
}

// --- Drawn at a device pixel ratio ---------------------------------------------------------

TEST(ChartScale, FromTheDevicePixelRatio) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    double ratio;
    int scale;
  } const cases[] = {{1, 1}, {0.5, 1}, {nan, 1}, {1.25, 2}, {1.5, 2}, {2, 2}, {2.0000001, 2}, {3, 3}, {9, 4}};
  for (const Case& c : cases) EXPECT_EQ(ChartScaleFor(c.ratio), c.scale) << c.ratio;
}

// A plan with a flat y trace, a sloped u trace and a label of second 20 at
// the pen's column 100.
ChartPlan ScalePlan() {
  ChartPlan p;
  p.x0 = 100;
  p.x1 = 130;
  p.plot_on = true;
  p.bg = Rgb(0, 0, 0);
  p.digit = Rgb(255, 255, 255);
  p.shown[kTraceY] = p.shown[kTraceU] = true;
  p.row_start[kTraceY] = p.row_end[kTraceY] = 101;
  p.colour[kTraceY] = Rgb(0, 255, 0);
  p.row_start[kTraceU] = 150;
  p.row_end[kTraceU] = 60;
  p.colour[kTraceU] = Rgb(255, 0, 0);
  p.label = true;
  p.t_whole = 20;
  return p;
}

// At scale 2 the image has twice the pixels each way, the same layout in
// logical pixels, traces two pixels wide and labels drawn from a font twice
// the size: not the scale-1 image stretched.
TEST(ChartScale, TwiceThePixelsAndSharpLabels) {
  StripChart one(1), two(2);
  EXPECT_EQ(two.Image().size(), QSize(2 * kChartWidth, 2 * kChartHeight));
  EXPECT_EQ(two.Image().devicePixelRatio(), 2);
  one.ClearChart(Rgb(0, 0, 0));
  two.ClearChart(Rgb(0, 0, 0));
  const ChartStep a = one.Paint(ScalePlan());
  const ChartStep b = two.Paint(ScalePlan());
  EXPECT_EQ(two.ToLogical(b.changed), a.changed);
  const QImage stretched =
      one.Image().scaled(two.Image().size(), Qt::IgnoreAspectRatio, Qt::FastTransformation);
  const QImage& sharp = two.Image();
  // The flat trace: the two image rows of its logical row, green from its
  // first column to its last (where the sloped trace does not cross it).
  auto greens = [&](int row) {
    int n = 0;
    for (int x = 0; x < sharp.width(); ++x) n += sharp.pixelColor(x, row) == QColor(0, 255, 0);
    return n;
  };
  EXPECT_GE(greens(2 * 101), 2 * 30 - 4);
  EXPECT_GE(greens(2 * 101 + 1), 2 * 30 - 4);
  EXPECT_EQ(greens(2 * 101 - 1), 0);
  EXPECT_EQ(greens(2 * 101 + 2), 0);
  EXPECT_EQ(sharp.pixelColor(2 * 100, 2 * 101), QColor(0, 255, 0));
  // The end is not painted: the stroke's width reaches half a logical pixel on, no further.
  EXPECT_NE(sharp.pixelColor(2 * 130 + 1, 2 * 101), QColor(0, 255, 0));
  // The sloped trace starts on its start pixel's square.
  EXPECT_EQ(sharp.pixelColor(2 * 100 + 1, 2 * 150 + 1), QColor(255, 0, 0));
  // The erase band beyond the segments: nine logical columns, doubled.
  EXPECT_EQ(sharp.copy(QRect(2 * 101, 0, 2 * 9, 2 * 50)), stretched.copy(QRect(2 * 101, 0, 2 * 9, 2 * 50)));
  // The label: ink inside its box, and finer than a doubled scale-1 glyph.
  const QRect label(2 * (100 - 12), 2 * kLabelTop, 2 * 12, 22);
  int ink = 0, stretched_ink = 0;
  bool half_block = false;
  for (int y = label.top(); y <= label.bottom(); ++y)
    for (int x = label.left(); x <= label.right(); ++x) {
      const bool on = sharp.pixelColor(x, y) == QColor(255, 255, 255);
      ink += on;
      stretched_ink += stretched.pixelColor(x, y) == QColor(255, 255, 255);
      if (on && sharp.pixelColor(x ^ 1, y) != QColor(255, 255, 255)) half_block = true;
    }
  EXPECT_GT(ink, 40);
  EXPECT_GT(stretched_ink, 40);
  EXPECT_TRUE(half_block);  // a stretched bitmap has ink only in whole 2x2 blocks
}

TEST(ChartScale, WidgetShowsTheImageAtItsScale) {
  StripChart two(2);
  two.ClearChart(Rgb(0, 0, 0));
  ChartWidget widget(&two);
  EXPECT_EQ(widget.size(), QSize(kChartWidth, kChartHeight));
  widget.Refresh(two.Paint(ScalePlan()).changed);
  // On a screen of ratio 1 the widget shows the image scaled down.
  const QImage shown = widget.grab().toImage().convertToFormat(QImage::Format_RGB32);
  EXPECT_EQ(shown.size(), QSize(kChartWidth, kChartHeight));
  EXPECT_EQ(shown.pixelColor(115, 101), QColor(0, 255, 0));
}

}  // namespace
