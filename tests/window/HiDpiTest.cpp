// The window on a screen of device pixel ratio 2: the same layout in logical
// pixels, and a chart drawn with twice the pixels.
#include <gtest/gtest.h>

#include <QImage>

#include "WindowFixture.h"
#include "display/ChartGeometry.h"
#include "ui/ChartWidget.h"
#include "ui/StripChart.h"

using namespace pidlab;

namespace {

// Before main makes the application: every screen then has ratio 2.
const bool kScaled = qputenv("QT_SCALE_FACTOR", "2");

TEST(HiDpi, TheChartIsDrawnAtTheScreensPixelRatio) {
  ASSERT_TRUE(kScaled);
  Window w;
  ASSERT_EQ(w->devicePixelRatioF(), 2);
  EXPECT_EQ(w->PlotWin->geometry(), QRect(16, 368, kChartWidth, kChartHeight));
  EXPECT_EQ(w->Chart().Scale(), 2);
  w->SimuBox->setChecked(true);
  w.s().ref = 2;
  w.Ticks(300);
  const QImage chart = w->Chart().Image().convertToFormat(QImage::Format_RGB32);
  ASSERT_EQ(chart.size(), QSize(2 * kChartWidth, 2 * kChartHeight));
  // The widget shows the image pixel for pixel: no stretched bitmap.
  const QImage shown = w->PlotWin->grab().toImage().convertToFormat(QImage::Format_RGB32);
  ASSERT_EQ(shown.size(), chart.size());
  EXPECT_EQ(shown, chart);
  // The measurement's trace is there, in image pixels.
  const QColor y = ToQColor(w.s().y_color);
  int y_pixels = 0;
  for (int r = 0; r < chart.height(); ++r)
    for (int c = 0; c < 2 * 80; ++c) y_pixels += chart.pixelColor(c, r) == y;
  EXPECT_GE(y_pixels, 40);
}

}  // namespace
