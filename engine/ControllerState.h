#pragma once
// The one record of every parameter and every piece of run-time state. Plain
// data: the rules that change it live in SettingRules.h, the loop in
// SampleTick.h, the simulated process in ProcessModel.h.
//
// Signals are in volts (0..5 V at the board), times in seconds.

#include <array>
#include <cstdint>
#include <vector>

#include "engine/ProcessKind.h"
#include "engine/RelayState.h"

namespace pidlab {

// A colour packed as 0x00BBGGRR (red in the low byte).
using Colour = uint32_t;
constexpr Colour Rgb(uint32_t r, uint32_t g, uint32_t b) {
  return r | (g << 8) | (b << 16);
}

// One entry of the step-test record.
struct StepTestSample {
  double t = 0;  // controller time, s
  double y = 0;  // filtered measurement y_f, V
  double u = 0;  // control signal, V
};

// Owned by the data log; the engine only carries the pointer.
class DataLogFile;

// Length of the dead-time line at start; grown (never inside a tick) when the
// dead time needs more samples, up to kMaxDeadTimeSamples.
constexpr int kDeadTimeLineStart = 10000;
// Bound on the dead time in samples, and so on the line's memory (800 KB):
// 100000 samples = 100 s at h = 1 ms, 10000 s at h = 0.1 s.
constexpr int kMaxDeadTimeSamples = 100000;
constexpr int kStepTestCapacity = 10000;

struct ControllerState {
  // --- Controller parameters -------------------------------------------------
  double K = 2;     // controller gain
  double Ti = 2;    // integral time, s
  double Td = 0.5;  // derivative time, s
  double N = 10;    // derivative filter factor: filter time constant Td/N
  double h = 0.1;   // sampling period, s
  double To = 0.1;  // tracking time constant of anti-windup method 2, s
  double k2 = 0;    // gain on the second measured signal x (subtracted)
  double kr = 0;    // feed-forward gain on the reference
  double Ty = 0;    // measurement filter time constant, s
  double Tu = 0;    // output filter time constant (board only), s
  double Tref = 0;  // reference filter time constant, s
  double Tnum = 0;  // lead time constant of the reference filter, s

  // --- Switches and modes ----------------------------------------------------
  bool AW = true;           // anti-windup on
  bool Integration = true;  // integral action on
  int32_t AW_mode = 0;      // 0 conditional integration, 1 stop while limited, 2 tracking
  static constexpr int32_t AW_modes = 3;
  bool Manual = false;      // output is u_man
  double u_man = 0;         // manual control value, V
  bool Simulation = false;  // loop runs on the simulated process
  bool PWM = false;         // output is the pulse-width signal u_pwm
  int32_t N_pwm = 20;       // pulse-width period, samples
  int32_t d_pwm = 1;        // duty re-sampled every d_pwm-th phase count; > 0
  double load = 0;          // load added to the regulator output, V

  // --- Reference ---------------------------------------------------------------
  double ref = 0.1;
  bool AutoRef = false;  // reference follows a square wave
  double ref_low = 1;
  double ref_high = 3;
  int32_t ref_per = 30;  // period of the square wave, whole seconds

  // --- Simulated process: km e^(-tau s) / ((1 + T1 s)(1 + T2 s)) --------------
  double km = 1;
  double T1 = 1;
  double T2 = 2;
  double tau = 0;
  double sigma = 0;   // noise level, V
  int32_t quant = 0;  // A/D resolution in bits; 0 none, else 3..24
  // The process above came from a process file for an identification
  // exercise: every text the program shows or writes leaves its settings out.
  bool process_hidden = false;
  // The kind of process and the valve in front of it (ProcessKind.h). The
  // default, two lags behind a linear valve, is the process above.
  ProcessKind kind = ProcessKind::Lags;
  double kv = 0.1;  // integrating: gain, V/(V s)
  double u0 = 2.5;  // integrating: the outflow, the input w at which the level holds still, V
  double Tz = 1;    // inverse response: time constant of the zero, s
  ValveKind valve = ValveKind::Linear;
  double R = 50;  // rangeability of the equal-percentage valve

  // --- Derived ---------------------------------------------------------------
  int32_t tau_d = 0;    // dead time in whole samples
  double tau_frac = 0;  // remainder of the dead time, s
  double sim_e1 = 0, sim_e2 = 0, sim_phi = 0;
  double sim_g0x = 0, sim_g1x = 0, sim_g0y = 0, sim_g1y = 0;
  double Tf = 0;  // derivative filter time constant Td/N

  // --- Loop state --------------------------------------------------------------
  double t = 0;      // sample time, s
  double ref_f = 0;  // filtered reference
  double y_f = 0;    // filtered measurement
  double y_d = 0;    // derivative filter output
  double y_d_prev = 0;
  double I_state = 0;  // sum of error * h; integral part is K * I_state / Ti
  double u_P = 0, u_I = 0, u_D = 0;
  double u_ff = 0;                      // kr * ref - k2 * x
  double u_reg = 0;                     // u_P + u_I + u_D + u_ff
  double u = 0;                         // control signal after limiter / manual override
  bool sat = false;                     // the limiter acted in the last tick
  double u_out = 0;                     // output filter state
  int32_t pwm_count = 0;                // phase counter 0..N_pwm-1
  int32_t pwm_on = 0;                   // samples per period with the output on
  double u_pwm = 0;                     // pulse-width output level, 0 or 5 V
  double x = 0;                         // second measured signal
  double xad3 = 0, xad4 = 0, xad5 = 0;  // board inputs 3..5 (five-input board only)
  bool board_held = false;              // the last tick found the board away and held the loop
  bool board_measured = false;          // y_f rests on a board reading (not the start's 0, not Simu)

  // --- Simulated process state ---------------------------------------------------
  double sim_x1 = 0;  // output of the first lag
  double sim_y = 0;   // output of the second lag
  // The dead-time line, entry 0 the newest input. A tick must cost the same at
  // any dead time, so the line never shifts: it is a ring whose head moves
  // back one place a tick, entry k being u_hist[(u_head + k) % u_ring], with
  // u_ring the whole line. The tick reads entries tau_d and tau_d + 1. The
  // whole line ages every tick, so a dead time that grows reads what the
  // input really was that long ago.
  std::vector<double> u_hist = std::vector<double>(kDeadTimeLineStart, 0.0);
  int32_t u_head = 0;
  int32_t u_ring = kDeadTimeLineStart;
  uint32_t noise_seed = 1;  // state of the noise generator

  // --- Data log ------------------------------------------------------------------
  bool logging = false;
  DataLogFile* log_file = nullptr;

  // --- Step test and identification ---------------------------------------------
  bool st_running = false;
  bool st_step_waiting = false;  // the start's step is applied, but no tick has recorded it yet
  int32_t st_n = 0;
  std::array<StepTestSample, kStepTestCapacity> st_data{};
  double step = 1.0;            // size of the step in u_man, V
  double lev1 = 0.3;            // lower level, fraction of the total change
  double lev2 = 0.8;            // upper level
  double c_h = 1.0;             // sampling periods added to the dead time
  double k0 = 0, L = 0, T = 0;  // identified model: gain, dead time, time constant

  // --- Relay experiment ------------------------------------------------------------
  RelayState relay;

  // --- Tuning rule factors -------------------------------------------------------
  double c_K = 0.4;
  double f_aggr = 0.1;
  double a_d = 0.3;
  double e_d = 0.7;
  int32_t Kc_appr_mode = 0;
  static constexpr int32_t Kc_appr_count = 3;

  // --- Strip chart -----------------------------------------------------------------
  double t_plot = 0;   // time since the start of the sweep, s
  double t_scale = 3;  // pixels per second
  bool plot_on = true;
  bool one_shot = false;
  bool show_x = false, show_z = true;
  bool show_P = false, show_I = false, show_D = false;
  double ControllerState::*x_sel = &ControllerState::x;    // signal of the x trace
  double ControllerState::*z_sel = &ControllerState::ref;  // signal of the z trace
  double y_prev = 0, u_prev = 0;
  double x_sel_prev = 0, z_sel_prev = 2.5;
  int32_t row_P = 0, row_I = 0, row_D = 0;
  int32_t row_P_prev = 0, row_I_prev = 0, row_D_prev = 0;

  // --- Bars and indicators -----------------------------------------------------------
  int32_t bar_bottom = 287;  // common bottom row of the measurement and reference bars
  bool bars_on = false;
  double sat_pct = 0;  // saturation measure, % of the gain
  Colour sat_color = Rgb(255, 0, 0);
  double sat_plot = 0;  // 0.005 * sat_pct + 2.5, a chart signal

  // --- Colours ------------------------------------------------------------------------
  Colour y_color = Rgb(0, 119, 255);
  Colour u_color = Rgb(255, 119, 0);
  Colour x_color = Rgb(171, 17, 222);
  Colour z_color = Rgb(192, 192, 192);
  Colour ref_color = Rgb(0, 0, 128);
  Colour bg_color = Rgb(0, 0, 0);
  Colour P_color = Rgb(0, 128, 0);
  Colour I_color = Rgb(0, 0, 255);
  Colour D_color = Rgb(255, 255, 0);
  Colour digit_color = Rgb(255, 255, 255);
  Colour window_color = Rgb(190, 218, 254);
};

}  // namespace pidlab
