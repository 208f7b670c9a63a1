#include "ui/RulesPlot.h"

#include <algorithm>
#include <array>

#include "ui/PlotFrame.h"

namespace pidlab {

QColor RuleColour(size_t n) {
  // Colours that stay apart for most kinds of colour vision, then more, so
  // that the relay dialog's eleven rows all differ.
  // The light blue comes last: beside the first row's blue it read as the
  // same colour.
  static const std::array<QColor, 12> colours = {
      QColor(0, 114, 178), QColor(213, 94, 0),   QColor(0, 158, 115), QColor(204, 121, 167),
      QColor(230, 159, 0), QColor(110, 60, 170), QColor(140, 81, 10), QColor(120, 120, 120),
      QColor(200, 30, 60), QColor(0, 90, 60),    QColor(160, 160, 0), QColor(86, 180, 233)};
  return colours[n % colours.size()];
}

namespace {

using Trace = std::vector<double> ResponseTrace::*;

// One panel: the chosen curves' member `v` of the reference or load trace.
struct Panel {
  ResponseTrace RulesPlotCurve::*phase;
  Trace v;
  QString title;
  bool measured;  // the measured response belongs in this panel
};

}  // namespace

void PaintRulesPlot(QPainter& painter, const QRectF& area, const RulesPlotData& data, char sep) {
  QPainter& g = painter;
  g.save();
  g.setRenderHint(QPainter::Antialiasing, true);
  g.fillRect(area, Qt::white);
  const QFontMetricsF fm(g.font());
  if (data.curves.empty()) {
    g.setPen(Qt::black);
    g.drawText(area, Qt::AlignCenter, data.empty_text);
    g.restore();
    return;
  }

  std::vector<LegendEntry> legend;
  for (const RulesPlotCurve& c : data.curves) legend.push_back({c.colour, Qt::SolidLine, c.name});
  if (data.measured) {
    const MeasuredComparison& m = *data.measured;
    legend.push_back({kMeasuredColour, Qt::DashLine,
                      QString("measured under %1, reference %2 → %3 V, per unit step")
                          .arg(QString::fromStdString(m.rule), PlotNumber(m.ref_before, sep),
                               PlotNumber(m.ref_after, sep))});
  }
  const double legend_height = DrawLegend(g, legend, area.center().x(), area.top() + 4, area.width() - 20);
  // What the curves were predicted on (model, h, N), under the time axes,
  // so that a saved figure says it too.
  const QRectF caption_room(area.left() + 8, 0, area.width() - 16, area.height());
  const double caption_height =
      data.caption.isEmpty() ? 0 : fm.boundingRect(caption_room, Qt::TextWordWrap, data.caption).height() + 4;
  if (caption_height > 0) {
    g.setPen(Qt::black);
    g.drawText(
        QRectF(caption_room.left(), area.bottom() - caption_height, caption_room.width(), caption_height),
        Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignBottom, data.caption);
  }

  // Two columns (reference, load) of two panels (y over u), sharing time axes.
  const double gap_x = 70, left = area.left() + 70, right = area.right() - 12;
  const double top = area.top() + legend_height + 12 + fm.height(),
               bottom = area.bottom() - caption_height - 2 * fm.height() - 8;
  const double col_w = (right - left - gap_x) / 2;
  const double y_h = (bottom - top - 10) * 0.6;
  const Panel panels[4] = {
      {&RulesPlotCurve::reference, &ResponseTrace::y, "y (V)", true},
      {&RulesPlotCurve::load, &ResponseTrace::y, "y (V)", false},
      {&RulesPlotCurve::reference, &ResponseTrace::u, "u (V)", true},
      {&RulesPlotCurve::load, &ResponseTrace::u, "u (V)", false},
  };
  for (int i = 0; i < 4; ++i) {
    const Panel& pn = panels[i];
    const int col = i % 2, row = i / 2;
    const double x0 = left + col * (col_w + gap_x);
    const QRectF box =
        row == 0 ? QRectF(x0, top, col_w, y_h) : QRectF(x0, top + y_h + 10, col_w, bottom - top - y_h - 10);
    Frame f{box, {0, 0}, {0, 0}};
    for (const RulesPlotCurve& c : data.curves) {
      const ResponseTrace& tr = c.*pn.phase;
      for (double t : tr.t) f.x.Include(t);
      for (double v : tr.*pn.v) f.y.Include(v);
    }
    // The measured record runs as long as the prediction; its values widen
    // the scale so that a saturated or diverging response stays in view.
    if (pn.measured && data.measured) {
      for (double v : (pn.v == &ResponseTrace::y ? data.measured->y : data.measured->u)) f.y.Include(v);
    }
    if (f.x.hi <= f.x.lo) f.x.hi = f.x.lo + 1;
    f.y.Pad(0.06, 0.5);
    DrawAxes(g, f, pn.title, row == 1, sep);
    if (row == 0) {
      g.setPen(Qt::black);
      g.drawText(QRectF(box.left(), box.top() - fm.height() - 4, box.width(), fm.height()), Qt::AlignHCenter,
                 col == 0 ? "Unit step of the reference" : "Unit step of the load at the process input");
    } else {
      g.drawText(QRectF(box.left(), box.bottom() + fm.height() + 4, box.width(), fm.height()),
                 Qt::AlignHCenter, "t after the step (s)");
    }
    g.save();
    g.setClipRect(box.adjusted(1, 1, -1, -1));
    for (const RulesPlotCurve& c : data.curves) {
      const ResponseTrace& tr = c.*pn.phase;
      DrawPolyline(g, f, tr.t, tr.*pn.v, PlotPen(c.colour, 2));
    }
    if (pn.measured && data.measured) {
      const MeasuredComparison& m = *data.measured;
      DrawPolyline(g, f, m.t, pn.v == &ResponseTrace::y ? m.y : m.u,
                   PlotPen(kMeasuredColour, 1.5, Qt::DashLine));
    }
    g.restore();
  }
  g.restore();
}

}  // namespace pidlab

RulesPlot::RulesPlot(char decimal_sep, QWidget* parent) : QWidget(parent), decimal_sep_(decimal_sep) {
  setMinimumSize(560, 300);
}

void RulesPlot::SetData(pidlab::RulesPlotData data) {
  data_ = std::move(data);
  update();
}

void RulesPlot::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  pidlab::PaintRulesPlot(painter, QRectF(rect()), data_, decimal_sep_);
}
