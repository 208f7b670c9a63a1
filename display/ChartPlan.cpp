/*
 * Builds one tick's chart plan from the controller state: the segment's two columns from the sweep
 * time and the bounded step, each trace's start and end rows, colours and visibility, and whether
 * a time label is due. It then wraps the sweep. The P/I/D rows live in the state, so each call
 * moves them into their previous slots before computing new ones.
 */
#include "display/ChartPlan.h"

#include "display/ChartGeometry.h"
#include "engine/SettingRules.h"

namespace pidlab {

ChartPlan PlanChartStep(ControllerState& s, int32_t t_whole) {
  ChartPlan p;
  // The tick advances by the bounded h; the chart's X1 must match it.
  const double h = RuleH(s.h);
  p.x0 = ChartColumn(s.t_plot, s.t_scale);
  p.x1 = ChartColumn(s.t_plot + h, s.t_scale);

  // Saving the old rows first makes each P/I/D segment start at the last tick's row; in the other
  // order every segment would have length 0 and paint nothing.
  s.row_P_prev = s.row_P;
  s.row_I_prev = s.row_I;
  s.row_D_prev = s.row_D;
  s.row_P = ChartRow(s.u_P, kChartHeight);
  s.row_I = ChartRow(s.u_I, kChartHeight);
  s.row_D = ChartRow(s.u_D, kChartHeight);

  const auto trace = [&](ChartTrace k, int32_t start, int32_t end, bool shown, Colour c) {
    p.row_start[k] = start;
    p.row_end[k] = end;
    p.shown[k] = shown;
    p.colour[k] = c;
  };
  trace(kTraceY, ChartRow(s.y_prev, kChartHeight), ChartRow(s.y_f, kChartHeight), true, s.y_color);
  trace(kTraceU, ChartRow(s.u_prev, kChartHeight), ChartRow(s.u, kChartHeight), true, s.u_color);
  // Without a selected field, the end row equals the start row, so the trace stays flat.
  trace(kTraceX, ChartRow(s.x_sel_prev, kChartHeight),
        ChartRow(s.x_sel ? s.*s.x_sel : s.x_sel_prev, kChartHeight), s.show_x, s.x_color);
  trace(kTraceZ, ChartRow(s.z_sel_prev, kChartHeight),
        ChartRow(s.z_sel ? s.*s.z_sel : s.z_sel_prev, kChartHeight), s.show_z, s.z_color);
  trace(kTraceP, s.row_P_prev, s.row_P, s.show_P, s.P_color);
  trace(kTraceI, s.row_I_prev, s.row_I, s.show_I, s.I_color);
  trace(kTraceD, s.row_D_prev, s.row_D, s.show_D, s.D_color);
  p.bg = s.bg_color;
  p.digit = s.digit_color;
  p.plot_on = s.plot_on;
  p.t_whole = t_whole;
  p.label = s.plot_on && LabelDue(s.t, t_whole, h, s.t_scale);
  p.sweep_start = s.t - s.t_plot;

  if (SweepEnds(s.t_plot, s.t_scale, kChartWidth)) {
    s.t_plot = 0;
    if (s.one_shot) {
      s.plot_on = false;
      p.one_shot_stopped = true;
    }
  }
  return p;
}

}  // namespace pidlab
