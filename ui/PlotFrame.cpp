/*
 * Drawing helpers shared by the figures. A caller widens each Range with Include, pads it with
 * Pad, and sets the ranges in a Frame mapping data to a rectangle. It then draws the grid, box,
 * numbers and rotated title with DrawAxes, clips to the box itself, and joins points with
 * DrawPolyline. DrawLegend lays out named line samples in centred lines that wrap to a given
 * width.
 */
#include "ui/PlotFrame.h"

#include <QPainterPath>
#include <algorithm>
#include <cmath>

#include "display/AxisTicks.h"
#include "engine/NumberText.h"

namespace pidlab {

std::vector<double> Ticks(double lo, double hi, int count) {
  // Written as !(hi - lo > 0) so that a NaN span is refused as well as a zero or negative one.
  if (!(hi - lo > 0) || !std::isfinite(hi - lo)) return {};
  return TickValues(lo, hi, NiceTickStep(hi - lo, count));
}

QString PlotNumber(double v, char sep, int digits) {
  return QString::fromStdString(FormatGeneral(v, digits, sep));
}

// Non-finite values are skipped, so a NaN or infinite sample does not spoil the range. Since lo
// and hi start at 0, zero stays in unless the caller seeds the range.
void Range::Include(double v) {
  if (std::isfinite(v)) {
    lo = std::min(lo, v);
    hi = std::max(hi, v);
  }
}

// For example, with lo 1, hi 3 and fraction 0.08, d is 0.16, giving 0.84..3.16. A flat range at 2
// with flat 0.5 gives 1.5..2.5.
void Range::Pad(double fraction, double flat) {
  if (hi - lo <= 0) {
    lo -= flat;
    hi += flat;
  } else {
    const double d = (hi - lo) * fraction;
    lo -= d;
    hi += d;
  }
}

QPen PlotPen(const QColor& c, double width, Qt::PenStyle style) {
  QPen pen(c, width, style);
  // With a non-cosmetic pen, the width scales with the painter's transform.
  pen.setCosmetic(false);
  pen.setCapStyle(Qt::FlatCap);
  return pen;
}

void DrawAxes(QPainter& p, const Frame& f, const QString& title, bool x_numbers, char sep) {
  const QFontMetricsF fm(p.font());
  // The light grid is drawn first, so the frame, numbers and curves lie over it.
  p.setPen(PlotPen(QColor(225, 225, 225), 1));
  const std::vector<double> xt = Ticks(f.x.lo, f.x.hi, 8), yt = Ticks(f.y.lo, f.y.hi, 5);
  for (double t : xt) p.drawLine(QPointF(f.X(t), f.box.top()), QPointF(f.X(t), f.box.bottom()));
  for (double v : yt) p.drawLine(QPointF(f.box.left(), f.Y(v)), QPointF(f.box.right(), f.Y(v)));
  p.setPen(PlotPen(Qt::black, 1));
  p.setBrush(Qt::NoBrush);
  p.drawRect(f.box);
  for (double v : yt) {
    // Each number is right-aligned in a 54-unit box ending 6 units left of the plot box.
    p.drawText(QRectF(f.box.left() - 60, f.Y(v) - fm.height() / 2, 54, fm.height()),
               Qt::AlignRight | Qt::AlignVCenter, PlotNumber(v, sep));
  }
  if (x_numbers) {
    for (double t : xt) {
      p.drawText(QRectF(f.X(t) - 40, f.box.bottom() + 3, 80, fm.height()), Qt::AlignHCenter | Qt::AlignTop,
                 PlotNumber(t, sep));
    }
  }
  p.save();
  // Rotating by -90 about a point 56 units left of the box's middle makes the title read bottom to
  // top; save and restore undo the transform.
  p.translate(f.box.left() - 56, f.box.center().y());
  p.rotate(-90);
  p.drawText(QRectF(-f.box.height() / 2, -fm.height(), f.box.height(), fm.height()), Qt::AlignCenter, title);
  p.restore();
}

void DrawPolyline(QPainter& p, const Frame& f, std::span<const double> t, std::span<const double> v,
                  const QPen& pen) {
  QPainterPath path;
  // Only the pairs both spans have are drawn. One point makes just a moveTo, so nothing shows.
  const size_t n = std::min(t.size(), v.size());
  for (size_t i = 0; i < n; ++i) {
    const QPointF pt = f.At(t[i], v[i]);
    if (i == 0) {
      path.moveTo(pt);
    } else {
      path.lineTo(pt);
    }
  }
  p.setPen(pen);
  p.setBrush(Qt::NoBrush);
  p.drawPath(path);
}

double DrawLegend(QPainter& p, const std::vector<LegendEntry>& legend, double centre_x, double top,
                  double width) {
  const QFontMetricsF fm(p.font());
  // Each entry takes a 28-unit line, a 6-unit gap, the text plus 4, and 14 units of spacing.
  auto entry_width = [&](const LegendEntry& e) { return 34 + fm.horizontalAdvance(e.name) + 4 + 14; };
  // Lines of entries, each as wide as fits.
  std::vector<std::pair<size_t, size_t>> lines;
  size_t from = 0;
  // Each line takes its first entry even if it is wider than width, so the loop always advances.
  // It then adds entries while the sum fits. For example, with width 300 and entries 150, 120 and
  // 100, 150 + 120 fits but adding 100 does not, giving lines {0,2} and {2,3}.
  while (from < legend.size()) {
    double w = entry_width(legend[from]);
    size_t to = from + 1;
    while (to < legend.size() && w + entry_width(legend[to]) <= width) w += entry_width(legend[to++]);
    lines.push_back({from, to});
    from = to;
  }
  double y = top;
  for (auto [a, b] : lines) {
    double w = 0;
    for (size_t i = a; i < b; ++i) w += entry_width(legend[i]);
    double x = centre_x - w / 2;
    for (size_t i = a; i < b; ++i) {
      const LegendEntry& e = legend[i];
      p.setPen(PlotPen(e.colour, 2, e.style));
      p.drawLine(QPointF(x, y + fm.height() / 2), QPointF(x + 28, y + fm.height() / 2));
      p.setPen(Qt::black);
      const double tw = fm.horizontalAdvance(e.name) + 4;
      p.drawText(QRectF(x + 34, y, tw, fm.height()), Qt::AlignLeft | Qt::AlignVCenter, e.name);
      x += entry_width(e);
    }
    y += fm.height() + 4;
  }
  // The height used is the number of lines times the font height plus 4.
  return y - top;
}

}  // namespace pidlab
