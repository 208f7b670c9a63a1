// The chart figure for reports: drawn pixels of the chart, its scales, its
// legend and its title, and the title's text.
#include <gtest/gtest.h>

#include <QFile>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>
#include <QTemporaryDir>
#include <memory>

#include "display/ChartGeometry.h"
#include "display/FigureTitle.h"
#include "ui/ChartFigure.h"
#include "ui/Controls.h"

using namespace pidlab;

namespace {

const Colour kBg = Rgb(0, 0, 0);
const Colour kY = Rgb(0, 255, 0);
const Colour kU = Rgb(255, 0, 0);

// A chart with a trace at 2.5 V over columns 0..299 of the current sweep and
// one at 4 V over the whole width, left by the sweep before.
ChartFigure Figure() {
  ChartFigure f;
  f.chart = QImage(kChartWidth, kChartHeight, QImage::Format_RGB32);
  f.chart.fill(ToQColor(kBg));
  for (int x = 0; x < kChartWidth; ++x) f.chart.setPixelColor(x, ChartRow(4, kChartHeight), ToQColor(kU));
  for (int x = 0; x < 300; ++x) f.chart.setPixelColor(x, ChartRow(2.5, kChartHeight), ToQColor(kY));
  f.pen = 299;
  f.sweep_start = 240.67;  // the second sweep at 3 px/s
  f.t_scale = 3;
  f.bg = kBg;
  f.legend = {{"y", kY}, {"u", kU}};
  f.title = "K = 2, Ti = 2 s";
  return f;
}

int CountColour(const QImage& img, const QRect& area, QColor c) {
  int n = 0;
  for (int y = area.top(); y <= area.bottom(); ++y)
    for (int x = area.left(); x <= area.right(); ++x) n += img.pixelColor(x, y) == c;
  return n;
}

bool DarkIn(const QImage& img, const QRect& area) {
  for (int y = area.top(); y <= area.bottom(); ++y)
    for (int x = area.left(); x <= area.right(); ++x)
      if (img.pixelColor(x, y).lightness() < 100) return true;
  return false;
}

TEST(ChartFigure, DrawsTheSweepScalesLegendAndTitle) {
  const ChartFigure f = Figure();
  const QImage img = ChartFigureImage(f).convertToFormat(QImage::Format_RGB32);
  ASSERT_EQ(img.size(),
            QSize(kFigureLeft + kChartWidth + kFigureRight, kFigureTop + kChartHeight + kFigureBottom));
  auto at = [&](int x, int row) { return img.pixelColor(kFigureLeft + x, kFigureTop + row); };
  // The current sweep's pixels as the chart has them; the sweep before is left out.
  EXPECT_EQ(at(100, ChartRow(2.5, kChartHeight)), ToQColor(kY));
  EXPECT_EQ(at(100, ChartRow(4, kChartHeight)), ToQColor(kU));
  EXPECT_EQ(at(500, ChartRow(4, kChartHeight)), ToQColor(kBg));
  // Volt ticks on the rows of 1..5 V, left of the frame.
  for (int v = 1; v <= 5; ++v)
    EXPECT_EQ(img.pixelColor(kFigureLeft - 3, kFigureTop + ChartRow(v, kChartHeight)), QColor(Qt::black))
        << v;
  EXPECT_TRUE(
      DarkIn(img, QRect(4, kFigureTop + ChartRow(3, kChartHeight) - 5, kFigureLeft - 12, 10)));  // "3"
  // Time ticks every 50 s of the sweep from 240.67 s: 250 s at column 27, 400 s at 477.
  const int below = kFigureTop + kChartHeight + 2;
  for (int col : {ChartColumn(250 - 240.67, 3), ChartColumn(400 - 240.67, 3)})
    EXPECT_EQ(img.pixelColor(kFigureLeft + col, below), QColor(Qt::black)) << col;
  EXPECT_EQ(img.pixelColor(kFigureLeft + ChartColumn(325 - 240.67, 3), below), QColor(Qt::white));
  EXPECT_TRUE(DarkIn(img, QRect(kFigureLeft + 477 - 10, below + 4, 20, 14)));  // "400"
  // The legend: each trace's swatch in its colour on the chart's background.
  const QRect legend(kFigureLeft + kChartWidth + 1, kFigureTop, kFigureRight - 1, 60);
  EXPECT_GT(CountColour(img, legend, ToQColor(kY)), 30);
  EXPECT_GT(CountColour(img, legend, ToQColor(kU)), 30);
  EXPECT_GT(CountColour(img, legend, ToQColor(kBg)), 500);
  // The title line above the chart.
  EXPECT_TRUE(DarkIn(img, QRect(kFigureLeft, 0, 200, kFigureTop - 4)));
}

TEST(ChartFigure, NothingPaintedSinceAClearGivesAnEmptyChart) {
  ChartFigure f = Figure();
  f.pen = -1;
  const QImage img = ChartFigureImage(f).convertToFormat(QImage::Format_RGB32);
  EXPECT_EQ(CountColour(img, QRect(kFigureLeft, kFigureTop, kChartWidth, kChartHeight), ToQColor(kY)), 0);
}

TEST(ChartFigure, SvgHoldsTheTextsAndAPictureOfTheChart) {
  QTemporaryDir dir;
  const QString path = dir.filePath("chart.svg");
  ASSERT_TRUE(SaveChartFigureSvg(Figure(), path));
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const QString svg = QString::fromUtf8(file.readAll());
  for (const char* text : {"<svg", "K = 2, Ti = 2 s", ">y<", ">u<", ">t [s]<", ">400<", "<image"})
    EXPECT_TRUE(svg.contains(text)) << text;
  EXPECT_FALSE(SaveChartFigureSvg(Figure(), dir.filePath("no/such/dir/chart.svg")));
  EXPECT_FALSE(SaveChartFigurePng(Figure(), dir.filePath("no/such/dir/chart.png")));
}

// The SVG drawn by a renderer shows the chart where the PNG has it: the
// sweep's columns at their times, not the whole chart squeezed into them.
TEST(ChartFigure, SvgRendersAsThePng) {
  for (const bool report : {false, true}) {
    SCOPED_TRACE(report ? "report" : "screen");
    ChartFigure f = Figure();
    f.report = report;
    QTemporaryDir dir;
    const QString path = dir.filePath("chart.svg");
    ASSERT_TRUE(SaveChartFigureSvg(f, path));
    const QImage png = ChartFigureImage(f).convertToFormat(QImage::Format_RGB32);
    QImage svg(png.size(), QImage::Format_RGB32);
    svg.fill(Qt::white);
    {
      QSvgRenderer renderer(path);
      ASSERT_TRUE(renderer.isValid());
      QPainter painter(&svg);
      renderer.render(&painter, QRectF(QPointF(0, 0), QSizeF(svg.size())));
    }
    // Inside the plot, pixel for pixel (texts outside it may differ by a
    // renderer's hinting).
    const qreal scale = qreal(png.width()) / ChartFigureSize(f).width();
    const QRect plot(int(kFigureLeft * scale), int(kFigureTop * scale), int(kChartWidth * scale),
                     int(kChartHeight * scale));
    int differ = 0;
    for (int y = plot.top(); y <= plot.bottom(); ++y)
      for (int x = plot.left(); x <= plot.right(); ++x) {
        const QColor a = png.pixelColor(x, y), b = svg.pixelColor(x, y);
        differ +=
            std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue()) >
            60;
      }
    EXPECT_LT(differ, plot.width() * plot.height() / 500) << differ;
    // The trace ends at the pen's column, 299, in both.
    const int row = int((kFigureTop + ChartRow(2.5, kChartHeight)) * scale);
    const QColor bg = png.pixelColor(int((kFigureLeft + 400) * scale), row);
    for (const QImage* img : std::initializer_list<const QImage*>{&png, &svg}) {
      EXPECT_NE(img->pixelColor(int((kFigureLeft + 290) * scale), row), bg);
      EXPECT_EQ(img->pixelColor(int((kFigureLeft + 310) * scale), row), bg);
    }
  }
}

// The report variant: white under the traces, each trace in a dark colour
// of its own that reads on white, twice the pixels.
TEST(ChartFigure, ReportVariantIsWhiteWithReadableTracesAndTwiceThePixels) {
  ChartFigure f = Figure();
  f.legend = {{"y", kY}, {"u", kU}, {"I", Rgb(0, 0, 255)}};
  f.chart.setPixelColor(10, 10, ToQColor(Rgb(0, 0, 255)));
  f.report = true;
  const QImage img = ChartFigureImage(f).convertToFormat(QImage::Format_RGB32);
  EXPECT_EQ(img.size(), 2 * ChartFigureSize(f));
  auto at = [&](int x, int row) { return img.pixelColor(2 * (kFigureLeft + x), 2 * (kFigureTop + row)); };
  EXPECT_EQ(at(100, ChartRow(2.5, kChartHeight)), ReportTraceColour(0));
  EXPECT_EQ(at(100, ChartRow(4, kChartHeight)), ReportTraceColour(1));
  EXPECT_EQ(at(10, 10), ReportTraceColour(2));
  EXPECT_EQ(at(100, 100), QColor(Qt::white));
  // Each report colour stands out on white and differs from the others.
  for (size_t i = 0; i < 7; ++i) {
    EXPECT_LT(ReportTraceColour(i).lightness(), 110) << i;
    for (size_t j = 0; j < i; ++j) EXPECT_NE(ReportTraceColour(i), ReportTraceColour(j));
  }
  // The legend names them in the same colours.
  const QRect legend(2 * (kFigureLeft + kChartWidth + 1), 2 * kFigureTop, 2 * (kFigureRight - 1), 2 * 60);
  for (size_t i = 0; i < 3; ++i) EXPECT_GT(CountColour(img, legend, ReportTraceColour(i)), 100) << i;
}

TEST(ChartFigure, TitleNamesTheParametersInForce) {
  const auto owned = std::make_unique<ControllerState>();  // start values
  ControllerState& s = *owned;
  struct Case {
    bool simulation;
    double sigma;
    char sep;
    const char* title;
    bool hidden = false;  // a process from a process file
  } const cases[] = {
      {false, 0, '.', "K = 2, Ti = 2 s, Td = 0.5 s, h = 0.1 s"},
      {true, 0, ',', "K = 2, Ti = 2 s, Td = 0,5 s, h = 0,1 s; process km = 1, T1 = 1 s, T2 = 2 s, tau = 0 s"},
      {true, 0.05, '.',
       "K = 2, Ti = 2 s, Td = 0.5 s, h = 0.1 s; process km = 1, T1 = 1 s, T2 = 2 s, tau = 0 s, sigma = 0.05 "
       "V"},
      {true, 0.05, ',', "K = 2, Ti = 2 s, Td = 0,5 s, h = 0,1 s; process hidden", true},
  };
  for (const Case& c : cases) {
    s.Simulation = c.simulation;
    s.sigma = c.sigma;
    s.process_hidden = c.hidden;
    EXPECT_EQ(ChartFigureTitle(s, c.sep), c.title);
  }
}

}  // namespace
