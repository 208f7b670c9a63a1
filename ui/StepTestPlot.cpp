/*
 * Builds and draws the step-test picture. MakeStepTestPicture copies the state's record, runs the
 * same analysis as the stop of a test, and derives the construction values: the start and end
 * means, the change of u and the two level-crossing times. ModelResponse evaluates the fitted
 * model at a time. PaintStepTestPicture lays out a title, a legend, a y frame and a u frame
 * sharing one time axis into any painter area. StepTestPlot keeps one picture and repaints it
 * whenever Qt asks. The paint step reads t0, t1, t2, y0, y_end and du, so a picture has to come
 * from MakeStepTestPicture for its construction to be right.
 */
#include "ui/StepTestPlot.h"

#include <QPainterPath>
#include <QPen>
#include <algorithm>
#include <cmath>
#include <span>

#include "ui/PlotFrame.h"

namespace pidlab {
namespace {

// Copies the time and one chosen member of every entry into two parallel vectors for DrawPolyline.
// Passing a pointer to member lets the same function draw the y curve and the u curve.
void DrawCurve(QPainter& p, const Frame& f, std::span<const StepTestSample> r, double StepTestSample::*v,
               const QPen& pen) {
  std::vector<double> t, values;
  t.reserve(r.size());
  values.reserve(r.size());
  for (const StepTestSample& e : r) {
    t.push_back(e.t);
    values.push_back(e.*v);
  }
  DrawPolyline(p, f, t, values, pen);
}

// A span on the time axis with its name: |<-- L -->|.
void DrawSpan(QPainter& p, const Frame& f, double a, double b, double y, const QString& name) {
  const double xa = f.X(a), xb = f.X(b);
  p.setPen(PlotPen(Qt::black, 1));
  p.drawLine(QPointF(xa, y), QPointF(xb, y));
  p.drawLine(QPointF(xa, y - 4), QPointF(xa, y + 4));
  p.drawLine(QPointF(xb, y - 4), QPointF(xb, y + 4));
  const QFontMetricsF fm(p.font());
  // The label box is the text width plus 6 pixels, centred on the bar's middle and sitting just
  // above it. The bar runs at height y with 4-pixel ticks at both ends.
  const double w = fm.horizontalAdvance(name) + 6;
  p.drawText(QRectF((xa + xb) / 2 - w / 2, y - fm.height() - 1, w, fm.height()), Qt::AlignCenter, name);
}

}  // namespace

StepTestPicture MakeStepTestPicture(const ControllerState& s) {
  StepTestPicture p;
  // Clamping keeps begin() + n inside the stored capacity. A count of -2 gives an empty record,
  // and a count above kStepTestCapacity gives kStepTestCapacity entries.
  const int n = std::clamp(s.st_n, 0, kStepTestCapacity);
  p.record.assign(s.st_data.begin(), s.st_data.begin() + n);
  p.lev1 = s.lev1;
  p.lev2 = s.lev2;
  // Example: c_h = 2 and h = 0.1 s give dead_extra = 0.2 s.
  p.dead_extra = s.c_h * s.h;
  p.recording = s.st_running;
  // Only the direction of the step reaches the analysis, as -1, 0 or +1.
  const int sign = s.step > 0 ? 1 : s.step < 0 ? -1 : 0;
  p.model = AnalyseStepTest(p.record, sign, s.lev1, s.lev2, s.c_h, s.h);
  const size_t f = p.model.first;  // the entries before the step are drawn but not analysed
  // Three entries from the first analysed one are needed for the means. This also keeps last - 2
  // from going below 0. With fewer entries, t0, y0, y_end and du stay 0.
  if (p.record.size() >= f + 3) {
    const auto& r = p.record;
    const size_t last = r.size() - 1;
    // As the analysis takes them: means of three entries.
    p.t0 = (r[f].t + r[f + 1].t + r[f + 2].t) / 3;
    p.y0 = (r[f].y + r[f + 1].y + r[f + 2].y) / 3;
    p.y_end = (r[last].y + r[last - 1].y + r[last - 2].y) / 3;
    // du is the change of u from the first analysed entry to the last one. ModelResponse
    // multiplies it by k0.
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
  // Before t0 + L the model holds y0. After it the model rises by k0 * du times 1 -
  // e^(-elapsed/T). Example: k0 = 2, du = 1 and one T after the start give y0 + 1.264.
  const double from = p.t0 + p.model.L;
  if (t <= from) return p.y0;
  return p.y0 + p.model.k0 * p.du * (1 - std::exp(-(t - from) / p.model.T));
}

void PaintStepTestPicture(QPainter& painter, const QRectF& area, const StepTestPicture& p, char sep) {
  QPainter& g = painter;
  // Both return paths restore the painter, so the caller's pen, brush, clipping and hints come
  // back unchanged.
  g.save();
  g.setRenderHint(QPainter::Antialiasing, true);
  g.fillRect(area, Qt::white);
  const QFontMetricsF fm(g.font());
  const StepModel& m = p.model;
  QString title = "Step test";
  // The title carries the model when there is one. Without a model it gives the reason only if
  // there is a record at all.
  if (m.ok) {
    title += QString(": k0 = %1, L = %2 s, T = %3 s, T63 = %4 s")
                 .arg(PlotNumber(m.k0, sep, kBoxGainDigits), PlotNumber(m.L, sep), PlotNumber(m.T, sep),
                      PlotNumber(m.T63, sep));
  } else if (!p.record.empty()) {
    title += ": no model (" + QString::fromStdString(m.box.Joined()) + ")";
  }
  if (const std::string note = StepFoundNote(m, sep); !note.empty())
    title += "; " + QString::fromStdString(note);
  // A running test marks a fitted model as provisional, since the record is still growing.
  if (p.recording) title += m.ok ? ", provisional (recording)" : " (recording)";
  g.setPen(Qt::black);
  g.drawText(QRectF(area.left(), area.top() + 4, area.width(), fm.height() + 4), Qt::AlignHCenter, title);
  // With nothing recorded only the title and this line are drawn: no axes and no legend.
  if (p.record.empty()) {
    g.drawText(area, Qt::AlignCenter, "No step test recorded or loaded");
    g.restore();
    return;
  }

  // Time on x, shared by both plots; y on top, u below; the legend between
  // the title and the plots, where it hides no curve.
  const double left = area.left() + 76, right = area.right() - 16;
  // Two text lines are left above the plots, for the title and for the legend drawn at area.top()
  // + fm.height() + 10. Space is also left below for the axis numbers and the "t (s)" line.
  const double top = area.top() + 2 * fm.height() + 20, bottom = area.bottom() - 2 * fm.height() - 12;
  // After a 14-pixel gap, y gets 68 % of the height and u gets the rest. Example: bottom - top =
  // 314 gives 204 pixels for y and 96 for u.
  const double y_height = (bottom - top - 14) * 0.68;
  Frame fy{QRectF(left, top, right - left, y_height), {p.record.front().t, p.record.front().t}, {0, 0}};
  // fu.x starts empty and is copied from fy.x only after padding, so both plots share exactly the
  // same time axis.
  Frame fu{QRectF(left, top + y_height + 14, right - left, bottom - top - y_height - 14), {}, {0, 0}};
  fy.y = {p.record.front().y, p.record.front().y};
  fu.y = {p.record.front().u, p.record.front().u};
  for (const StepTestSample& e : p.record) {
    fy.x.Include(e.t);
    fy.y.Include(e.y);
    fu.y.Include(e.u);
  }
  // Widening to t0 + L + T keeps the 63 % point and the T span in view even when the record ends
  // earlier.
  if (m.ok) fy.x.Include(p.t0 + m.L + m.T);
  // A single entry, or equal times, would give an axis of zero length. One second is used instead.
  if (fy.x.hi <= fy.x.lo) fy.x.hi = fy.x.lo + 1;
  // Example: a range of 0 to 100 s starts at -2 s, so the vertical step at the first entry does
  // not lie on the frame.
  fy.x.lo -= 0.02 * (fy.x.hi - fy.x.lo);  // the step itself clear of the frame
  fy.y.Pad(0.08, 0.5);
  fu.y.Pad(0.12, 0.5);
  fu.x = fy.x;

  DrawAxes(g, fy, "y (V)", false, sep);
  DrawAxes(g, fu, "u (V)", true, sep);
  g.drawText(QRectF(left, bottom + fm.height() + 4, right - left, fm.height() + 2), Qt::AlignHCenter,
             "t (s)");

  // Clipping one pixel inside the frame keeps the curves and guides off its border. The clip is
  // switched to the u frame next, then turned off so the legend is not cut.
  g.setClipRect(fy.box.adjusted(1, 1, -1, -1));
  if (m.ok) {
    // The construction: start and end values, the two levels and their
    // crossings, the dead time and the time constant.
    const QPen guide = PlotPen(QColor(120, 120, 120), 1, Qt::DotLine);
    // The levels are fractions of the way from the start mean to the end mean. Example: y0 = 1,
    // y_end = 3 and lev1 = 0.3 give 1.6, and lev2 = 0.8 gives 2.6.
    const double level1 = p.y0 + p.lev1 * (p.y_end - p.y0), level2 = p.y0 + p.lev2 * (p.y_end - p.y0);
    struct Mark {
      double v;
      QString name;
    };
    for (const Mark& mark :
         {Mark{p.y0, "start"}, Mark{p.y_end, "end"}, Mark{level1, "lev1 = " + PlotNumber(p.lev1, sep)},
          Mark{level2, "lev2 = " + PlotNumber(p.lev2, sep)}}) {
      g.setPen(guide);
      g.drawLine(QPointF(fy.box.left(), fy.Y(mark.v)), QPointF(fy.box.right(), fy.Y(mark.v)));
      g.setPen(QColor(90, 90, 90));
      // Each name is right-aligned in a 120-pixel box ending 4 pixels inside the right edge, just
      // above its dotted line.
      g.drawText(QRectF(fy.box.right() - 124, fy.Y(mark.v) - fm.height() - 1, 120, fm.height()),
                 Qt::AlignRight | Qt::AlignBottom, mark.name);
    }
    // t_start is where the model leaves y0. t_63 lies one T later, where the model has covered 1 -
    // e^-1 of its rise.
    const double t_start = p.t0 + m.L, t_63 = t_start + m.T;
    g.setPen(PlotPen(QColor(120, 120, 120), 1, Qt::DashLine));
    for (double t : {p.t0, t_start, t_63})
      g.drawLine(QPointF(fy.X(t), fy.box.top()), QPointF(fy.X(t), fy.box.bottom()));
    g.setPen(PlotPen(kPlotModel, 1.5));
    // The white brush makes the circles hide the guide lines beneath them.
    g.setBrush(Qt::white);
    for (QPointF pt : {fy.At(p.t1, level1), fy.At(p.t2, level2), fy.At(t_63, ModelResponse(p, t_63))}) {
      g.drawEllipse(pt, 4, 4);
    }
    const double span_y = fy.box.bottom() - 8;
    DrawSpan(g, fy, p.t0, t_start, span_y, "L");
    DrawSpan(g, fy, t_start, t_63, span_y, "T");

    // The model, sampled finely enough to look smooth at any size.
    const int steps = 400;
    std::vector<double> mt, my;
    // Running i from 0 through steps inclusive gives 401 points, covering the padded axis from end
    // to end.
    for (int i = 0; i <= steps; ++i) {
      mt.push_back(fy.x.lo + (fy.x.hi - fy.x.lo) * i / steps);
      my.push_back(ModelResponse(p, mt.back()));
    }
    // The measured curve goes first so that the dashed model lies on top of it.
    DrawCurve(g, fy, p.record, &StepTestSample::y, PlotPen(kPlotMeasured, 2));
    DrawPolyline(g, fy, mt, my, PlotPen(kPlotModel, 2, Qt::DashLine));
  } else {
    DrawCurve(g, fy, p.record, &StepTestSample::y, PlotPen(kPlotMeasured, 2));
  }
  g.setClipRect(fu.box.adjusted(1, 1, -1, -1));
  DrawCurve(g, fu, p.record, &StepTestSample::u, PlotPen(kPlotControl, 2));
  g.setClipping(false);

  // Legend, one line under the title.
  std::vector<LegendEntry> legend = {{kPlotMeasured, Qt::SolidLine, "y measured"}};
  // The legend names the model only when one is drawn, matching the two branches above.
  if (m.ok) legend.push_back({kPlotModel, Qt::DashLine, "model k0 e^(-Ls) / (1 + Ts)"});
  legend.push_back({kPlotControl, Qt::SolidLine, "u"});
  DrawLegend(g, legend, (left + right) / 2, area.top() + fm.height() + 10, right - left);
  g.restore();
}

}  // namespace pidlab

StepTestPlot::StepTestPlot(pidlab::StepTestPicture picture, char decimal_sep, QWidget* parent)
    : QWidget(parent), picture_(std::move(picture)), decimal_sep_(decimal_sep) {
  // Below 480 by 320 pixels the fixed margins and the 14-pixel gap would leave the frames little
  // room.
  setMinimumSize(480, 320);
}

void StepTestPlot::SetPicture(pidlab::StepTestPicture picture) {
  picture_ = std::move(picture);
  // update() only schedules a repaint. The new picture is drawn at the next paintEvent.
  update();
}

void StepTestPlot::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  // The whole widget rectangle is repainted each time, at the widget's present size.
  pidlab::PaintStepTestPicture(painter, QRectF(rect()), picture_, decimal_sep_);
}
