#pragma once
// Geometry and colours of the bars and lamps, as pure computations (no Qt),
// so that a test calls them directly.

#include <array>
#include <cstdint>
#include <string>

#include "engine/ControllerState.h"
#include "engine/TickHooks.h"

namespace pidlab {

// Window rows of a bar: top and height in pixels.
struct BarSpan {
  int top = 0;
  int height = 0;
};

// Track of the measurement and reference bars: 255 pixels for 5 V.
constexpr int kBarTrack = 255;

// Measurement bar: trunc(51 y_f) pixels above bar_bottom. A negative height
// (a measurement below 0 V) is drawn as 0; a bar taller than its track fills
// the track and no more (above 5 V the read-out tells the value).
BarSpan MeasurementBar(double y_f, int bar_bottom);
// Reference bar: trunc(ref * 255 * 0.2) pixels, with the same limits.
BarSpan ReferenceBar(double ref, int bar_bottom);

// A press on the strip beside the reference bar, y pixels below its top.
struct ReferencePress {
  BarSpan bar;
  double ref = 0;  // height * 5 / 256 V
};
ReferencePress ReferenceFromPress(int strip_top, int y, int bar_bottom);

// The stacked P/I/D bars in their 240-pixel column starting at row 40.
struct PidBars {
  bool update = false;  // false: keep the last sizes (no signal to share out)
  BarSpan P, I, D;
  bool underline_P = false, underline_I = false, underline_D = false;  // negative parts
};
constexpr int kPidColumnTop = 40;
constexpr int kPidColumnHeight = 240;
PidBars PidBarLayout(double u_P, double u_I, double u_D);

// The tick's indicator step: sat_pct, sat_color (the green or blue part held
// at 255 rather than carrying into the next byte) and sat_plot.
void IndicatorStep(ControllerState& s);
// The Sat lamp: sat_color while the limiter acts, else silver.
Colour SatLampColour(const ControllerState& s);

// The variable list: its lines for the tick just run, each kVarListLineHeight
// pixels high; a line for lost ticks follows them while there are any.
constexpr int kVarListLines = 13;
constexpr int kVarListLineHeight = 13;
std::array<std::string, kVarListLines> VarListLines(const ControllerState& s, const TickValues& tv,
                                                    char decimal_sep);

// The list's line about lost ticks, "missed = N (x.x %)": N sampling periods
// that passed without a tick, and their share of all that fell due (served
// and missed), in percent with one decimal.
std::string MissedTicksLine(uint64_t missed, uint64_t served, char decimal_sep);

}  // namespace pidlab
