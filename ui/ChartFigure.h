#pragma once
// The strip chart as a figure for a report: the chart's image framed by a
// volt scale and a time axis in seconds, a legend with the traces' names in
// their colours, and a title line. Drawn with a QPainter, so the same
// drawing goes to a PNG image and to an SVG file.

#include <QImage>
#include <QPainter>
#include <QSize>
#include <QString>
#include <vector>

#include "engine/ControllerState.h"

namespace pidlab {

struct FigureTrace {
  QString name;  // as the window names the trace
  Colour colour;
};

struct ChartFigure {
  QImage chart;            // the chart's image as it stands
  int32_t pen = -1;        // last painted column; right of it the sweep before (-1: none)
  double sweep_start = 0;  // s: time at column 0
  double t_scale = 3;      // pixels per second
  Colour bg = 0;           // the chart's background
  std::vector<FigureTrace> legend;
  QString title;
  char decimal_sep = '.';
  // For a printed report: white paper under the traces, trace colours that
  // read on it, and twice the pixels of the screen's chart.
  bool report = false;
};

// The report variant's trace colours, one per legend entry in its order: dark
// and well apart on white, whatever the screen's scheme is.
QColor ReportTraceColour(size_t index);

// Margins around the chart, logical pixels: title above, volt scale left,
// time axis below, legend right.
inline constexpr int kFigureLeft = 48;
inline constexpr int kFigureTop = 30;
inline constexpr int kFigureRight = 104;
inline constexpr int kFigureBottom = 40;

// Size of the figure: the chart (in logical pixels) with its margins.
QSize ChartFigureSize(const ChartFigure& f);

// Draws the figure with its top-left corner at (0, 0) of the painter.
void PaintChartFigure(QPainter& painter, const ChartFigure& f);

// The figure as it is drawn: the report variant with its chart recoloured.
ChartFigure FigureAsDrawn(const ChartFigure& f);

// The figure as an image (white paper) and as files; false when a file
// could not be written.
QImage ChartFigureImage(const ChartFigure& f);
bool SaveChartFigurePng(const ChartFigure& f, const QString& path);
bool SaveChartFigureSvg(const ChartFigure& f, const QString& path);

}  // namespace pidlab
