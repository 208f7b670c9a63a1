#pragma once
// The chart's share of a tick, split in two: the plan, computed inside the
// tick on the loop thread (it moves the sweep and the P/I/D rows, which are
// loop state), and the painting of that plan into the image, done later by
// the window. The plan carries every value the painting reads, so a segment
// painted a frame later has the pixels it would have had at its tick.

#include <cstdint>

#include "engine/ControllerState.h"

namespace pidlab {

enum ChartTrace : int { kTraceY, kTraceU, kTraceX, kTraceZ, kTraceP, kTraceI, kTraceD, kTraceCount };

struct ChartPlan {
  int32_t x0 = 0, x1 = 0;  // columns of the segment's ends
  // Rows of each trace's start and end, and whether and in which colour it is drawn.
  int32_t row_start[kTraceCount]{};
  int32_t row_end[kTraceCount]{};
  bool shown[kTraceCount]{};
  Colour colour[kTraceCount]{};
  Colour bg = 0;         // erase band and label paper
  Colour digit = 0;      // label ink
  bool plot_on = false;  // false: nothing is painted
  bool label = false;    // the second t_whole gets its label ending at x0
  int32_t t_whole = 0;
  double sweep_start = 0;         // s: the time at column 0 of the sweep this segment belongs to
  bool one_shot_stopped = false;  // the sweep ended in one-shot mode: the chart stopped
};

// Computes this tick's columns and rows (also while stopped, so that the P/I/D
// start rows stay one tick old) and wraps the sweep. Writes t_plot, plot_on
// and the row_* fields; the tick keeps y_prev, u_prev, x_sel_prev and
// z_sel_prev. t_whole is trunc(t) taken at the start of the tick.
ChartPlan PlanChartStep(ControllerState& s, int32_t t_whole);

}  // namespace pidlab
