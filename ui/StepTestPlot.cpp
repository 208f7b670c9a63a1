#include "ui/StepTestPlot.h"

#include <QPainterPath>
#include <QPen>
#include <algorithm>
#include <cmath>
#include <span>

#include "engine/NumberText.h"

namespace pidlab {
namespace {

// The axis numbers: a round step of 1, 2 or 5 times a power of ten giving at
// most `count` intervals over [lo, hi].
std::vector<double> Ticks(double lo, double hi, int count) {
  std::vector<double> ticks;
  const double range = hi - lo;
  if (!(range > 0) || !std::isfinite(range)) return ticks;
  const double raw = range / count;
  const double power = std::pow(10.0, std::floor(std::log10(raw)));
  double step = power;
  for (double m : {1.0, 2.0, 5.0, 10.0}) {
    step = m * power;
    if (step >= raw) break;
  }
  for (double v = std::ceil(lo / step) * step; v <= hi + 1e-9 * step; v += step) {
    ticks.push_back(std::abs(v) < 1e-9 * step ? 0 : v);
  }
  return ticks;
}

QString Text(double v, char sep, int digits = 4) {
  return QString::fromStdString(FormatGeneral(v, digits, sep));
}

struct Range {
  double lo, hi;
  void Include(double v) {
    if (std::isfinite(v)) {
      lo = std::min(lo, v);
      hi = std::max(hi, v);
    }
  }
  // A little room around the curves; a flat curve gets a band of its own.
  void Pad(double fraction, double flat) {
    if (hi - lo <= 0) {
      lo -= flat;
      hi += flat;
    } else {
      const double d = (hi - lo) * fraction;
      lo -= d;
      hi += d;
    }
  }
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

QPen Pen(const QColor& c, double width, Qt::PenStyle style = Qt::SolidLine) {
  QPen pen(c, width, style);
  pen.setCosmetic(false);
  pen.setCapStyle(Qt::FlatCap);
  return pen;
}

void DrawAxes(QPainter& p, const Frame& f, const QString& title, bool x_numbers, char sep) {
  const QFontMetricsF fm(p.font());
  p.setPen(Pen(QColor(225, 225, 225), 1));
  const std::vector<double> xt = Ticks(f.x.lo, f.x.hi, 8), yt = Ticks(f.y.lo, f.y.hi, 5);
  for (double t : xt) p.drawLine(QPointF(f.X(t), f.box.top()), QPointF(f.X(t), f.box.bottom()));
  for (double v : yt) p.drawLine(QPointF(f.box.left(), f.Y(v)), QPointF(f.box.right(), f.Y(v)));
  p.setPen(Pen(Qt::black, 1));
  p.setBrush(Qt::NoBrush);
  p.drawRect(f.box);
  for (double v : yt) {
    const QString s = Text(v, sep);
    p.drawText(QRectF(f.box.left() - 60, f.Y(v) - fm.height() / 2, 54, fm.height()),
               Qt::AlignRight | Qt::AlignVCenter, s);
  }
  if (x_numbers) {
    for (double t : xt) {
      p.drawText(QRectF(f.X(t) - 40, f.box.bottom() + 3, 80, fm.height()), Qt::AlignHCenter | Qt::AlignTop,
                 Text(t, sep));
    }
  }
  // The axis title upright beside the numbers.
  p.save();
  p.translate(f.box.left() - 56, f.box.center().y());
  p.rotate(-90);
  p.drawText(QRectF(-f.box.height() / 2, -fm.height(), f.box.height(), fm.height()), Qt::AlignCenter, title);
  p.restore();
}

void DrawCurve(QPainter& p, const Frame& f, std::span<const StepTestSample> r, double StepTestSample::*v,
               const QPen& pen) {
  QPainterPath path;
  for (size_t i = 0; i < r.size(); ++i) {
    const QPointF pt = f.At(r[i].t, r[i].*v);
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

// A span on the time axis with its name: |<-- L -->|.
void DrawSpan(QPainter& p, const Frame& f, double a, double b, double y, const QString& name) {
  const double xa = f.X(a), xb = f.X(b);
  p.setPen(Pen(Qt::black, 1));
  p.drawLine(QPointF(xa, y), QPointF(xb, y));
  p.drawLine(QPointF(xa, y - 4), QPointF(xa, y + 4));
  p.drawLine(QPointF(xb, y - 4), QPointF(xb, y + 4));
  const QFontMetricsF fm(p.font());
  const double w = fm.horizontalAdvance(name) + 6;
  p.drawText(QRectF((xa + xb) / 2 - w / 2, y - fm.height() - 1, w, fm.height()), Qt::AlignCenter, name);
}

}  // namespace

StepTestPicture MakeStepTestPicture(const ControllerState& s) {
  StepTestPicture p;
  const int n = std::clamp(s.st_n, 0, kStepTestCapacity);
  p.record.assign(s.st_data.begin(), s.st_data.begin() + n);
  p.lev1 = s.lev1;
  p.lev2 = s.lev2;
  p.dead_extra = s.c_h * s.h;
  const int sign = s.step > 0 ? 1 : s.step < 0 ? -1 : 0;
  p.model = AnalyseStepTest(p.record, sign, s.lev1, s.lev2, s.c_h, s.h);
  const size_t f = p.model.first;  // the entries before the step are drawn but not analysed
  if (p.record.size() >= f + 3) {
    const auto& r = p.record;
    const size_t last = r.size() - 1;
    // As the analysis takes them: means of three entries.
    p.t0 = (r[f].t + r[f + 1].t + r[f + 2].t) / 3;
    p.y0 = (r[f].y + r[f + 1].y + r[f + 2].y) / 3;
    p.y_end = (r[last].y + r[last - 1].y + r[last - 2].y) / 3;
    p.du = r[last].u - r[f].u;
  }
  if (p.model.ok) {
    // The level crossings that gave T and L (the analysis' relations, solved for them).
    p.t1 = p.t0 + p.model.L - p.dead_extra - std::log(1 - p.lev1) * p.model.T;
    p.t2 = p.t1 + (std::log(1 - p.lev1) - std::log(1 - p.lev2)) * p.model.T;
  }
  return p;
}

double ModelResponse(const StepTestPicture& p, double t) {
  const double from = p.t0 + p.model.L;
  if (t <= from) return p.y0;
  return p.y0 + p.model.k0 * p.du * (1 - std::exp(-(t - from) / p.model.T));
}

void PaintStepTestPicture(QPainter& painter, const QRectF& area, const StepTestPicture& p, char sep) {
  QPainter& g = painter;
  g.save();
  g.setRenderHint(QPainter::Antialiasing, true);
  g.fillRect(area, Qt::white);
  const QFontMetricsF fm(g.font());
  const StepModel& m = p.model;
  QString title = "Step test";
  if (m.ok) {
    title += QString(": k0 = %1, L = %2 s, T = %3 s, T63 = %4 s")
                 .arg(Text(m.k0, sep, 3), Text(m.L, sep), Text(m.T, sep), Text(m.T63, sep));
  } else if (!p.record.empty()) {
    title += ": no model (" + QString::fromStdString(m.box.Joined()) + ")";
  }
  if (const std::string note = StepFoundNote(m, sep); !note.empty())
    title += "; " + QString::fromStdString(note);
  g.setPen(Qt::black);
  g.drawText(QRectF(area.left(), area.top() + 4, area.width(), fm.height() + 4), Qt::AlignHCenter, title);
  if (p.record.empty()) {
    g.drawText(area, Qt::AlignCenter, "No step test recorded or loaded");
    g.restore();
    return;
  }

  // Time on x, shared by both plots; y on top, u below; the legend between
  // the title and the plots, where it hides no curve.
  const double left = area.left() + 76, right = area.right() - 16;
  const double top = area.top() + 2 * fm.height() + 20, bottom = area.bottom() - 2 * fm.height() - 12;
  const double y_height = (bottom - top - 14) * 0.68;
  Frame fy{QRectF(left, top, right - left, y_height), {p.record.front().t, p.record.front().t}, {0, 0}};
  Frame fu{QRectF(left, top + y_height + 14, right - left, bottom - top - y_height - 14), {}, {0, 0}};
  fy.y = {p.record.front().y, p.record.front().y};
  fu.y = {p.record.front().u, p.record.front().u};
  for (const StepTestSample& e : p.record) {
    fy.x.Include(e.t);
    fy.y.Include(e.y);
    fu.y.Include(e.u);
  }
  if (m.ok) fy.x.Include(p.t0 + m.L + m.T);
  if (fy.x.hi <= fy.x.lo) fy.x.hi = fy.x.lo + 1;
  fy.x.lo -= 0.02 * (fy.x.hi - fy.x.lo);  // the step itself clear of the frame
  fy.y.Pad(0.08, 0.5);
  fu.y.Pad(0.12, 0.5);
  fu.x = fy.x;

  DrawAxes(g, fy, "y (V)", false, sep);
  DrawAxes(g, fu, "u (V)", true, sep);
  g.drawText(QRectF(left, bottom + fm.height() + 4, right - left, fm.height() + 2), Qt::AlignHCenter,
             "t (s)");

  g.setClipRect(fy.box.adjusted(1, 1, -1, -1));
  if (m.ok) {
    // The construction: start and end values, the two levels and their
    // crossings, the dead time and the time constant.
    const QPen guide = Pen(QColor(120, 120, 120), 1, Qt::DotLine);
    const double level1 = p.y0 + p.lev1 * (p.y_end - p.y0), level2 = p.y0 + p.lev2 * (p.y_end - p.y0);
    struct Mark {
      double v;
      QString name;
    };
    for (const Mark& mark :
         {Mark{p.y0, "start"}, Mark{p.y_end, "end"}, Mark{level1, "lev1 = " + Text(p.lev1, sep)},
          Mark{level2, "lev2 = " + Text(p.lev2, sep)}}) {
      g.setPen(guide);
      g.drawLine(QPointF(fy.box.left(), fy.Y(mark.v)), QPointF(fy.box.right(), fy.Y(mark.v)));
      g.setPen(QColor(90, 90, 90));
      g.drawText(QRectF(fy.box.right() - 124, fy.Y(mark.v) - fm.height() - 1, 120, fm.height()),
                 Qt::AlignRight | Qt::AlignBottom, mark.name);
    }
    const double t_start = p.t0 + m.L, t_63 = t_start + m.T;
    g.setPen(Pen(QColor(120, 120, 120), 1, Qt::DashLine));
    for (double t : {p.t0, t_start, t_63})
      g.drawLine(QPointF(fy.X(t), fy.box.top()), QPointF(fy.X(t), fy.box.bottom()));
    g.setPen(Pen(kPlotModel, 1.5));
    g.setBrush(Qt::white);
    for (QPointF pt : {fy.At(p.t1, level1), fy.At(p.t2, level2), fy.At(t_63, ModelResponse(p, t_63))}) {
      g.drawEllipse(pt, 4, 4);
    }
    const double span_y = fy.box.bottom() - 8;
    DrawSpan(g, fy, p.t0, t_start, span_y, "L");
    DrawSpan(g, fy, t_start, t_63, span_y, "T");

    // The model, sampled finely enough to look smooth at any size.
    QPainterPath model;
    const int steps = 400;
    for (int i = 0; i <= steps; ++i) {
      const double t = fy.x.lo + (fy.x.hi - fy.x.lo) * i / steps;
      const QPointF pt = fy.At(t, ModelResponse(p, t));
      if (i == 0) {
        model.moveTo(pt);
      } else {
        model.lineTo(pt);
      }
    }
    DrawCurve(g, fy, p.record, &StepTestSample::y, Pen(kPlotMeasured, 2));
    g.setPen(Pen(kPlotModel, 2, Qt::DashLine));
    g.setBrush(Qt::NoBrush);
    g.drawPath(model);
  } else {
    DrawCurve(g, fy, p.record, &StepTestSample::y, Pen(kPlotMeasured, 2));
  }
  g.setClipRect(fu.box.adjusted(1, 1, -1, -1));
  DrawCurve(g, fu, p.record, &StepTestSample::u, Pen(kPlotControl, 2));
  g.setClipping(false);

  // Legend, one line under the title.
  struct Entry {
    QColor colour;
    Qt::PenStyle style;
    QString name;
  };
  std::vector<Entry> legend = {{kPlotMeasured, Qt::SolidLine, "y measured"}};
  if (m.ok) legend.push_back({kPlotModel, Qt::DashLine, "model k0 e^(-Ls) / (1 + Ts)"});
  legend.push_back({kPlotControl, Qt::SolidLine, "u"});
  double width = 0;
  for (const Entry& e : legend) width += 34 + fm.horizontalAdvance(e.name) + 18;
  double lx = (left + right) / 2 - width / 2;
  const double ly = area.top() + fm.height() + 10;
  for (const Entry& e : legend) {
    g.setPen(Pen(e.colour, 2, e.style));
    g.drawLine(QPointF(lx, ly + fm.height() / 2), QPointF(lx + 28, ly + fm.height() / 2));
    g.setPen(Qt::black);
    const double w = fm.horizontalAdvance(e.name) + 4;
    g.drawText(QRectF(lx + 34, ly, w, fm.height()), Qt::AlignLeft | Qt::AlignVCenter, e.name);
    lx += 34 + w + 14;
  }
  g.restore();
}

}  // namespace pidlab

StepTestPlot::StepTestPlot(pidlab::StepTestPicture picture, char decimal_sep, QWidget* parent)
    : QWidget(parent), picture_(std::move(picture)), decimal_sep_(decimal_sep) {
  setMinimumSize(480, 320);
}

void StepTestPlot::SetPicture(pidlab::StepTestPicture picture) {
  picture_ = std::move(picture);
  update();
}

void StepTestPlot::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  pidlab::PaintStepTestPicture(painter, QRectF(rect()), picture_, decimal_sep_);
}
