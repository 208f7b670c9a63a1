#pragma once
// What the window's figures share: round axis numbers, a data range mapped
// to a rectangle, axes with a grid and an upright title, curves and a
// legend. The step-test picture and the rules dialog's predicted responses
// draw with these, on the screen, into PNG images and into SVG files alike.

#include <QColor>
#include <QPainter>
#include <QPen>
#include <QRectF>
#include <QString>
#include <span>
#include <vector>

namespace pidlab {

// The axis numbers: a round step of 1, 2 or 5 times a power of ten giving at
// most `count` intervals over [lo, hi].
std::vector<double> Ticks(double lo, double hi, int count);

// A number of a figure, with the operator's decimal separator.
QString PlotNumber(double v, char sep, int digits = 4);

struct Range {
  double lo = 0, hi = 0;
  void Include(double v);
  // A little room around the curves; a flat curve gets a band of its own.
  void Pad(double fraction, double flat);
};

// Maps the data ranges to a plot rectangle.
struct Frame {
  QRectF box;
  Range x, y;
  QPointF At(double t, double v) const {
    return {box.left() + (t - x.lo) / (x.hi - x.lo) * box.width(),
            box.bottom() - (v - y.lo) / (y.hi - y.lo) * box.height()};
  }
  double X(double t) const { return At(t, y.lo).x(); }
  double Y(double v) const { return At(x.lo, v).y(); }
};

QPen PlotPen(const QColor& c, double width, Qt::PenStyle style = Qt::SolidLine);

// Grid, frame and numbers; the title upright to the left of the numbers.
// The numbers need about 60 units left of the box.
void DrawAxes(QPainter& p, const Frame& f, const QString& title, bool x_numbers, char sep);

// The points (t[i], v[i]) joined, clipped to nothing: the caller clips.
void DrawPolyline(QPainter& p, const Frame& f, std::span<const double> t, std::span<const double> v,
                  const QPen& pen);

struct LegendEntry {
  QColor colour;
  Qt::PenStyle style = Qt::SolidLine;
  QString name;
};
// One line of entries centred on `centre_x`, with its top at `top`; wraps
// onto further lines when wider than `width`. Returns the height used.
double DrawLegend(QPainter& p, const std::vector<LegendEntry>& legend, double centre_x, double top,
                  double width);

}  // namespace pidlab
