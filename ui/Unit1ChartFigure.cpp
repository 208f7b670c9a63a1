// The chart saved as a figure for a report: PNG or SVG, with a volt scale, a
// time axis, a legend and the parameters in force.
#include <tuple>

#include "display/FigureTitle.h"
#include "ui/ChartFigure.h"
#include "ui/StepTestDialog.h"
#include "ui/StripChart.h"
#include "ui/Unit1.h"

using namespace pidlab;

ChartFigure TForm1::MakeChartFigure() const {
  const ControllerState& s = *state_;
  ChartFigure f;
  f.chart = chart_->Image();
  f.pen = chart_->Pen();
  // Until the first segment after a clear the sweep starts where the time does.
  f.sweep_start = f.pen >= 0 ? chart_->SweepStart() : s.t - s.t_plot;
  f.t_scale = s.t_scale;
  f.bg = s.bg_color;
  f.decimal_sep = decimal_sep_;
  f.title = QString::fromStdString(ChartFigureTitle(s, decimal_sep_));
  f.report = ReportChartAction && ReportChartAction->isChecked();
  // The traces drawn now, by the names the window gives them.
  f.legend = {{"y", s.y_color}, {"u", s.u_color}};
  const std::tuple<bool, const ClickLabel*, Colour> optional[] = {
      {s.show_x, PlotX_label, s.x_color}, {s.show_z, zLabel, s.z_color}, {s.show_P, P_plot, s.P_color},
      {s.show_I, I_plot, s.I_color},      {s.show_D, D_plot, s.D_color},
  };
  for (const auto& [shown, label, colour] : optional) {
    if (shown) f.legend.push_back({label->text().trimmed(), colour});
  }
  return f;
}

void TForm1::SaveChartClick() {
  const QString name = AskImageFileName("Save chart as PNG", "png", "chart");
  if (name.isEmpty()) return;
  if (!SaveChartFigurePng(MakeChartFigure(), name)) ShowMessage(kPictureNotSavedMessage);
}

void TForm1::SaveChartSvgClick() {
  const QString name = AskImageFileName("Save chart as SVG", "svg", "chart");
  if (name.isEmpty()) return;
  if (!SaveChartFigureSvg(MakeChartFigure(), name)) ShowMessage(kPictureNotSavedMessage);
}
