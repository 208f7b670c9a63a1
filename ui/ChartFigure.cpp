#include "ui/ChartFigure.h"

#include <QFont>
#include <QFontMetrics>
#include <algorithm>
#include <iterator>
#include <utility>
#include <vector>

#include "display/AxisTicks.h"
#include "display/ChartGeometry.h"
#include "engine/NumberText.h"
#include "ui/Controls.h"
#include "ui/FigureFile.h"

namespace pidlab {

namespace {

// The chart's volt range: 0 V on its bottom edge, 5 V one row below its top.
constexpr double kVoltTop = 5;
// About this many time intervals across the chart: labels some 90 px apart.
constexpr int kTimeTicks = 8;
constexpr int kTickLength = 4;
constexpr int kTextPixels = 11;
constexpr int kTitlePixels = 13;
constexpr int kLegendLine = 16;  // pixels per legend entry
constexpr int kSwatchLength = 18;

QString Label(double v, char sep) {
  return QString::fromStdString(FormatGeneral(v, 6, sep));
}

QFont FigureFont(int pixels) {
  QFont font;
  font.setStyleHint(QFont::SansSerif);
  font.setPixelSize(pixels);
  return font;
}

// Pixels of the report variant per logical pixel of the chart, at least.
constexpr qreal kReportScale = 2;

QSize ChartSize(const ChartFigure& f) {
  const qreal dpr = f.chart.devicePixelRatio() > 0 ? f.chart.devicePixelRatio() : 1;
  return (QSizeF(f.chart.size()) / dpr).toSize();
}

}  // namespace

QColor ReportTraceColour(size_t index) {
  static const QColor kColours[] = {
      QColor(0, 70, 200), QColor(215, 90, 0), QColor(0, 130, 40), QColor(150, 0, 160),
      QColor(200, 0, 30), QColor(90, 90, 90), QColor(130, 90, 0),
  };
  return kColours[index % std::size(kColours)];
}

ChartFigure FigureAsDrawn(const ChartFigure& f) {
  if (!f.report) return f;
  ChartFigure g = f;
  // The screen's colours map one to one: the background to white, each
  // trace's colour to its report colour (the chart is drawn without
  // smoothing, so a pixel has exactly one of them). A colour two traces
  // share keeps the first one's.
  std::vector<std::pair<QRgb, QRgb>> map{{ToQColor(f.bg).rgb(), QColor(Qt::white).rgb()}};
  for (size_t i = 0; i < f.legend.size(); ++i) {
    const QRgb from = ToQColor(f.legend[i].colour).rgb();
    const QColor to = ReportTraceColour(i);
    if (std::none_of(map.begin(), map.end(), [from](const auto& m) { return m.first == from; }))
      map.push_back({from, to.rgb()});
    g.legend[i].colour = Rgb(to.red(), to.green(), to.blue());
  }
  g.bg = Rgb(255, 255, 255);
  QImage chart = f.chart.convertToFormat(QImage::Format_RGB32);
  for (int y = 0; y < chart.height(); ++y) {
    auto* line = reinterpret_cast<QRgb*>(chart.scanLine(y));
    for (int x = 0; x < chart.width(); ++x) {
      for (const auto& [from, to] : map) {
        if ((line[x] | 0xff000000u) == from) {
          line[x] = to;
          break;
        }
      }
    }
  }
  chart.setDevicePixelRatio(f.chart.devicePixelRatio());
  g.chart = chart;
  return g;
}

QSize ChartFigureSize(const ChartFigure& f) {
  return ChartSize(f) + QSize(kFigureLeft + kFigureRight, kFigureTop + kFigureBottom);
}

void PaintChartFigure(QPainter& p, const ChartFigure& drawn) {
  const ChartFigure f = FigureAsDrawn(drawn);
  const QSize chart = ChartSize(f);
  const int w = chart.width();
  const int h = chart.height();
  const QRect plot(kFigureLeft, kFigureTop, w, h);
  const QColor ink = Qt::black;
  const QColor bg = ToQColor(f.bg);
  p.save();
  p.fillRect(QRect(QPoint(0, 0), ChartFigureSize(f)), Qt::white);

  // The current sweep as drawn; the sweep before it, right of the pen, is
  // left out: its times are not those of the axis.
  const int shown = std::clamp(f.pen + 1, 0, w);
  p.fillRect(plot, bg);
  if (shown > 0) {
    // The shown part is cut out first: an SVG takes the whole image into
    // the target and ignores a source rectangle, which would squeeze the
    // full chart into the sweep's width.
    const qreal dpr = f.chart.devicePixelRatio() > 0 ? f.chart.devicePixelRatio() : 1;
    QImage part = f.chart.copy(0, 0, qRound(shown * dpr), qRound(h * dpr));
    // The report's picture keeps its sharp edges in any SVG viewer.
    if (f.report && dpr < kReportScale)
      part =
          part.scaled(part.size() * int(kReportScale / dpr), Qt::IgnoreAspectRatio, Qt::FastTransformation);
    p.drawImage(QRectF(plot.left(), plot.top(), shown, h), part);
  }
  p.setPen(QPen(ink, 1));
  p.setBrush(Qt::NoBrush);
  p.drawRect(plot.adjusted(-1, -1, 0, 0));

  p.setFont(FigureFont(kTextPixels));
  const QFontMetrics metrics(p.font());
  // Volt scale: ChartRow puts v on its row; 0 V falls on the frame's bottom line.
  for (const double v : TickValues(0, kVoltTop, NiceTickStep(kVoltTop, 5))) {
    const int y = plot.top() + std::min(ChartRow(v, h), h);
    p.drawLine(plot.left() - 1 - kTickLength, y, plot.left() - 2, y);
    const QRect box(0, y - metrics.height() / 2, plot.left() - kTickLength - 4, metrics.height());
    p.drawText(box, Qt::AlignRight | Qt::AlignVCenter, Label(v, f.decimal_sep));
  }
  p.drawText(QRect(0, plot.top() - metrics.height() - 2, plot.left() - kTickLength - 4, metrics.height()),
             Qt::AlignRight | Qt::AlignBottom, "[V]");

  // Time axis: the times of the sweep's columns.
  const double t_scale = ChartTimeScale(f.t_scale);
  const double span = w / t_scale;
  for (const double t : TickValues(f.sweep_start, f.sweep_start + span, NiceTickStep(span, kTimeTicks))) {
    const int x = plot.left() + std::clamp(ChartColumn(t - f.sweep_start, t_scale), 0, w - 1);
    p.drawLine(x, plot.bottom() + 1, x, plot.bottom() + kTickLength);
    const QString text = Label(t, f.decimal_sep);
    const int tw = metrics.horizontalAdvance(text);
    p.drawText(QRect(x - tw / 2 - 1, plot.bottom() + kTickLength + 2, tw + 2, metrics.height()),
               Qt::AlignCenter, text);
  }
  p.drawText(QRect(plot.left(), plot.bottom() + kTickLength + 4 + metrics.height(), w, metrics.height()),
             Qt::AlignRight | Qt::AlignTop, "t [s]");

  // Legend: on the chart's background, as the window's legend labels are.
  if (!f.legend.empty()) {
    const QRect box(plot.right() + 12, plot.top(), kFigureRight - 18,
                    static_cast<int>(f.legend.size()) * kLegendLine + 6);
    p.fillRect(box, bg);
    int y = box.top() + 3 + kLegendLine / 2;
    for (const FigureTrace& trace : f.legend) {
      const QColor c = ToQColor(trace.colour);
      p.fillRect(QRect(box.left() + 5, y - 1, kSwatchLength, 3), c);
      p.setPen(c);
      p.drawText(QRect(box.left() + 5 + kSwatchLength + 5, y - kLegendLine / 2, box.width(), kLegendLine),
                 Qt::AlignLeft | Qt::AlignVCenter, trace.name);
      y += kLegendLine;
    }
  }

  p.setPen(ink);
  p.setFont(FigureFont(kTitlePixels));
  p.drawText(QRect(plot.left(), 0, w + kFigureRight, kFigureTop - 8), Qt::AlignLeft | Qt::AlignBottom,
             f.title);
  p.restore();
}

QImage ChartFigureImage(const ChartFigure& f) {
  // Drawn at the chart's own pixel ratio, so a sharp chart stays sharp.
  qreal dpr = f.chart.devicePixelRatio() > 0 ? f.chart.devicePixelRatio() : 1;
  if (f.report) dpr = std::max(dpr, kReportScale);
  QImage image((QSizeF(ChartFigureSize(f)) * dpr).toSize(), QImage::Format_RGB32);
  image.setDevicePixelRatio(dpr);
  image.fill(Qt::white);
  QPainter painter(&image);
  PaintChartFigure(painter, f);
  return image;
}

bool SaveChartFigurePng(const ChartFigure& f, const QString& path) {
  return ChartFigureImage(f).save(path, "PNG");
}

bool SaveChartFigureSvg(const ChartFigure& f, const QString& path) {
  return SaveFigureSvg(path, ChartFigureSize(f), "Strip chart", f.title,
                       [&f](QPainter& painter, const QRectF&) { PaintChartFigure(painter, f); });
}

}  // namespace pidlab
