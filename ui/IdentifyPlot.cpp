/*
 * Paints a fitted model against its record: a title, the measured and model y in an upper frame,
 * and below it the residual y minus model on the same time range, with a legend.
 * PaintIdentifyPicture draws onto whatever painter it is given, so the widget and any image or
 * file painter get the same figure. IdentifyPlot keeps one picture; SetPicture replaces it and
 * asks for a repaint, and paintEvent paints it over the whole widget.
 */
#include "ui/IdentifyPlot.h"

#include "ui/PlotFrame.h"
#include "ui/StepTestPlot.h"

namespace pidlab {

void PaintIdentifyPicture(QPainter& painter, const QRectF& area, const IdentifyPicture& p, char sep) {
  QPainter& g = painter;
  g.save();
  g.setRenderHint(QPainter::Antialiasing, true);
  g.fillRect(area, Qt::white);
  const QFontMetricsF fm(g.font());
  g.setPen(Qt::black);
  g.drawText(QRectF(area.left(), area.top() + 4, area.width(), fm.height() + 4), Qt::AlignHCenter,
             p.title.isEmpty() ? QString("Identification") : p.title);
  // This check also keeps the loops below from reading past the end of a shorter y or y_model.
  if (p.t.empty() || p.y.size() != p.t.size() || p.y_model.size() != p.t.size()) {
    g.drawText(area, Qt::AlignCenter, p.note.isEmpty() ? QString("Nothing fitted yet") : p.note);
    g.restore();
    return;
  }

  std::vector<double> residual(p.t.size());
  for (size_t i = 0; i < p.t.size(); ++i) residual[i] = p.y[i] - p.y_model[i];
  // A left margin of 76 leaves the roughly 60 units DrawAxes needs for numbers and the upright
  // title. The top leaves two text lines for the title and legend, and the bottom leaves room for
  // the x numbers and "t (s)".
  const double left = area.left() + 76, right = area.right() - 16;
  const double top = area.top() + 2 * fm.height() + 20, bottom = area.bottom() - 2 * fm.height() - 12;
  // The upper frame takes 70% of the height left after a 14-unit gap. For example, with top 60 and
  // bottom 460, (400 - 14) * 0.7 = 270.2 goes to y and 115.8 goes to the residual.
  const double y_height = (bottom - top - 14) * 0.7;
  // The y ranges start at the first sample rather than Range's default 0..0, so zero is not forced
  // in. The residual range starts at 0..0, so zero is always in view for its dotted line.
  Frame fy{QRectF(left, top, right - left, y_height), {p.t.front(), p.t.front()}, {p.y.front(), p.y.front()}};
  Frame fe{QRectF(left, top + y_height + 14, right - left, bottom - top - y_height - 14), {}, {0, 0}};
  for (size_t i = 0; i < p.t.size(); ++i) {
    fy.x.Include(p.t[i]);
    fy.y.Include(p.y[i]);
    fy.y.Include(p.y_model[i]);
    fe.y.Include(residual[i]);
  }
  // With one sample, or all times equal, the width would be zero and Frame::At would divide by it.
  if (fy.x.hi <= fy.x.lo) fy.x.hi = fy.x.lo + 1;
  fy.y.Pad(0.08, 0.5);
  fe.y.Pad(0.12, 0.01);
  // The time range is copied only after the zero-width fix, so both frames map t identically.
  fe.x = fy.x;

  DrawAxes(g, fy, "y (V)", false, sep);
  DrawAxes(g, fe, "y - model (V)", true, sep);
  g.drawText(QRectF(left, bottom + fm.height() + 4, right - left, fm.height() + 2), Qt::AlignHCenter,
             "t (s)");
  // The clip is inset by one unit so that the curves never overdraw the frame's border.
  g.setClipRect(fy.box.adjusted(1, 1, -1, -1));
  DrawPolyline(g, fy, p.t, p.y, PlotPen(kPlotMeasured, 1.5));
  DrawPolyline(g, fy, p.t, p.y_model, PlotPen(kPlotModel, 2, Qt::DashLine));
  g.setClipRect(fe.box.adjusted(1, 1, -1, -1));
  g.setPen(PlotPen(QColor(160, 160, 160), 1, Qt::DotLine));
  g.drawLine(QPointF(fe.box.left(), fe.Y(0)), QPointF(fe.box.right(), fe.Y(0)));
  DrawPolyline(g, fe, p.t, residual, PlotPen(kPlotResidual, 1));
  g.setClipping(false);
  DrawLegend(g,
             {{kPlotMeasured, Qt::SolidLine, "y measured"},
              {kPlotModel, Qt::DashLine, "model y (simulated from u)"},
              {kPlotResidual, Qt::SolidLine, "residual y - model"}},
             (left + right) / 2, area.top() + fm.height() + 10, right - left);
  g.restore();
}

}  // namespace pidlab

IdentifyPlot::IdentifyPlot(char decimal_sep, QWidget* parent) : QWidget(parent), decimal_sep_(decimal_sep) {
  setMinimumSize(480, 300);
}

void IdentifyPlot::SetPicture(pidlab::IdentifyPicture picture) {
  picture_ = std::move(picture);
  update();
}

void IdentifyPlot::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  pidlab::PaintIdentifyPicture(painter, QRectF(rect()), picture_, decimal_sep_);
}
