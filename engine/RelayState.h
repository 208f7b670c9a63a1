#pragma once
// The relay experiment's settings and record: plain data inside the
// controller state. The tick fills it on the loop thread, so everything is
// fixed in size.

#include <array>
#include <cstdint>

#include "engine/SettledStretch.h"

namespace pidlab {

struct RelaySettings {
  double d = 0.5;     // relay amplitude, V
  double eps = 0.02;  // hysteresis on the error, V
  double u0 = 0;      // bias: the output between the two relay levels, V
  int32_t max_cycles = 20;
  double max_time = 3600;  // s of controller time
  // Before the relay switches, watch y_f and u under the controller in force
  // until a stretch is settled (engine/SettledStretch.h), then take eps as
  // kHysteresisDeviations noise deviations and u0 as the mean output there.
  bool measure_eps = false, measure_u0 = false;
};

enum class RelayEnd : int32_t {
  None,       // running, or never run
  Converged,  // two more cycles after the cycle converged
  MaxCycles,
  TimeLimit,
  Stopped,     // by the operator
  Manual,      // manual mode was switched on
  BoardFault,  // the board went away
  NoSwitch,    // no switch within a few expected periods: the cycle cannot form
  NotSettled,  // y did not settle within the watch's limit: nothing was switched
};

// One whole cycle, from one upward switch of the relay to the next.
struct RelayCycle {
  double t_end = 0;      // time of the switch that closed it, s
  double period = 0;     // s
  double amplitude = 0;  // peak-to-peak of y_f, V
  double mean_y = 0;     // mean of y_f over the cycle, V
  double mean_u = 0;     // mean of u over the cycle, V
  // Period and amplitude of y_f's fundamental within 2 % of the cycle before,
  // the period give or take one tick.
  bool converged = false;
  // The process's frequency response at w = 2 pi/period as the cycle measures
  // it: the ratio of the fundamentals of y_f and u over the cycle's ticks.
  // Not measured (false) when the cycle outlasts kRelayCycleSamples ticks.
  bool has_point = false;
  double point_re = 0, point_im = 0;
  double fundamental = 0;  // amplitude of y_f's fundamental, V (0 without a point)
  // The same at 3 w from the third harmonics, which the relay's square wave
  // carries at a third of the fundamental when its halves are about equal;
  // not measured when u's third harmonic is too small to divide by.
  bool has_point3 = false;
  double point3_re = 0, point3_im = 0;
};

// Enough for the largest number of cycles the settings accept.
constexpr int kRelayCycleCapacity = 100;
// The open cycle's samples kept for its fundamentals: a cycle of up to this
// many ticks gives a measured point.
constexpr int kRelayCycleSamples = 8192;

struct RelayState {
  RelaySettings set;
  int32_t serial = 0;  // counts the starts, so that a display tells one run from the next
  bool running = false;
  // Watching for a settled stretch: the controller in force still drives the
  // output; the watch's samples go into cycle_y and cycle_u.
  bool watching = false;
  bool manual_at_start = false;  // a manual mode in force at the start may go on while watching
  int32_t stretch = 0;           // ticks of the settled stretch looked for
  int32_t watch_n = 0;           // samples held
  double watch_limit = 0;        // s of watching after which it ends with NotSettled
  double watched = 0;            // s of watching
  bool has_before = false;       // before holds a measured stretch (the last one looked at while watching)
  SettledStretch before;
  RelayEnd end = RelayEnd::None;
  bool high = true;             // the output is at u0 + d
  double t_start = 0;           // s
  double elapsed = 0;           // s of relay; t itself may be set back meanwhile
  int32_t switches = 0;         // every switch of the relay, both ways
  double last_switch = 0;       // elapsed at the last switch, or 0 before the first
  double longest_half = 0;      // longest time between two switches so far, s
  double switch_wait = 0;       // s without a switch after which it gives up
  bool have_up = false;         // an upward switch has opened a cycle
  double t_up = 0;              // time of that switch, s
  double y_max = 0, y_min = 0;  // extremes of y_f in the open cycle
  double sum_y = 0, sum_u = 0;  // sums over the open cycle's ticks
  int32_t n_ticks = 0;
  // The open cycle's y_f and u; single precision keeps the state small for
  // the copies the window takes, and is ample for the fundamentals.
  std::array<float, kRelayCycleSamples> cycle_y{}, cycle_u{};
  int32_t n_cycles = 0;
  int32_t first_converged = -1;  // index of the first converged cycle, -1 none
  std::array<RelayCycle, kRelayCycleCapacity> cycles{};
};

// The relay drives the output (running and no longer watching).
inline bool RelaySwitching(const RelayState& r) {
  return r.running && !r.watching;
}

}  // namespace pidlab
