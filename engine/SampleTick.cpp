#include "engine/SampleTick.h"

#include <algorithm>
#include <cmath>

#include "engine/HoldReturn.h"
#include "engine/Numeric.h"
#include "engine/ProcessModel.h"
#include "engine/Relay.h"
#include "engine/SettingRules.h"

namespace pidlab {

namespace {

constexpr double kUMax = 5;  // output range 0..5 V

void AutomaticReference(ControllerState& s) {
  const int32_t p = s.ref_per < 1 ? 1 : s.ref_per;
  const int32_t phase = TruncToInt32(s.t) % p;
  if (phase == 0) s.ref = s.ref_low;
  if (phase == s.ref_per / 2) s.ref = s.ref_high;  // wins when both hold
}

void Integrate(ControllerState& s, double e, double h, double Ti) {
  if (!s.Integration || s.Manual || s.board_held || RelaySwitching(s.relay)) return;
  double I = s.I_state;
  if (!s.AW) {
    I += e * h;
  } else {
    switch (s.AW_mode) {
      case 0: {
        // Conditional integration: while limited, only when the error's effect
        // on the output, K e, points back into the range from the side the
        // output is beyond. Judged on K e rather than e, a reverse-acting loop
        // (K < 0) integrates its way back off a limit as a direct one does.
        const double beyond = s.u_reg + s.load > kUMax ? 1 : -1;
        if (!s.sat || s.K * e * beyond < 0) I += e * h;
        break;
      }
      case 1:  // integration stops while limited
        if (!s.sat) I += e * h;
        break;
      case 2:  // tracking toward the limited output with time constant To
        I += e * h;
        // With K = 0 the integral part is 0 whatever I_state is: nothing to track.
        if (s.K != 0) {
          const double To = std::max(s.To, h);
          I -= (s.u_reg + s.load - s.u) * (h / To) * (Ti / s.K);
        }
        break;
      default:
        break;
    }
  }
  s.I_state = Finite(I, s.I_state);
}

}  // namespace

void SampleTick(ControllerState& s, Board& board, TickHooks& hooks) {
  // Parameters through the bounds of their setting rules: a parameter file
  // stores some values as read, and none of them may divide by zero here.
  const double h = RuleH(s.h);
  const double Ti = RuleTi(s.Ti);
  const double N = RuleN(s.N);
  const double Td = RuleTd(s.Td);
  const double Ty = RuleNonNegative(s.Ty);
  const double Tu = RuleNonNegative(s.Tu);
  const double Tref = RuleNonNegative(s.Tref);
  const double Tnum = Tref > 0 ? RuleNonNegative(s.Tnum) : 0;

  TickValues tv;
  tv.t_whole = TruncToInt32(s.t);

  // Measurement
  const HoldReturn hold = BeforeBoardRead(s);
  s.board_held = false;
  if (s.Simulation) {
    tv.y_meas = SimulateStep(s, s.PWM ? s.u_pwm : s.u);
  } else if (const BoardInputs in = board.ReadInputs(); in.held) {
    // A board that is away gives no measurement: the loop holds y_f, x and
    // the integral rather than wind up on zeros, and goes on from them when
    // the board is back.
    s.board_held = true;
    tv.y_meas = s.y_f;
  } else {
    tv.y_meas = in.y_meas;
    TakeFreshReading(s, hold, in.y_meas);
    s.x = in.x;
    if (in.has_extra_inputs) {
      s.xad3 = in.xad3;
      s.xad4 = in.xad4;
      s.xad5 = in.xad5;
    }
  }

  // Measurement filter
  const double a_y = std::exp(-h / (kFilterGuard + Ty));
  if (!s.board_held) s.y_f = Finite(a_y * s.y_f + (1 - a_y) * tv.y_meas, 0);
  hooks.ShowMeasurement(s, tv);

  if (s.AutoRef) {
    AutomaticReference(s);
    hooks.ReferenceBarStep(s, tv);
  }

  // Reference prefilter (1 + Tnum s)/(1 + Tref s) and the error
  const double a_r = std::exp(-h / (kRefFilterGuard + Tref));
  s.ref_f = Finite(a_r * s.ref_f + (1 - a_r) * s.ref, 0);
  const double c = Tref < kRefFilterGuard ? 0 : Tnum / Tref;
  tv.r_w = Finite(c * s.ref + (1 - c) * s.ref_f, 0);
  tv.e = Finite(tv.r_w - s.y_f, 0);

  Integrate(s, tv.e, h, Ti);

  // Derivative filter on the measurement
  s.Tf = Finite(Td / N, 0);
  const double a_d = std::exp(-h / (kFilterGuard + s.Tf));
  s.y_d = Finite(a_d * s.y_d + (1 - a_d) * s.y_f, 0);

  // Positional PID law
  s.u_P = Finite(s.K * tv.e, 0);
  s.u_I = Finite(s.K * s.I_state / Ti, 0);
  s.u_D = Finite(-s.K * Td * (s.y_d - s.y_d_prev) / h, 0);
  s.u_ff = Finite(s.kr * s.ref - s.k2 * s.x, 0);
  s.u_reg = Finite(s.u_P + s.u_I + s.u_D + s.u_ff, 0);
  ResumeAfterHold(s, hold, Ti);

  // Limiter (inclusive limits), the relay experiment in its place while it
  // runs, and the manual override (not limited)
  tv.v = Finite(s.u_reg + s.load, 0);
  if (tv.v < 0) {
    s.u = 0;
    s.sat = true;
  } else if (tv.v > kUMax) {
    s.u = kUMax;
    s.sat = true;
  } else {
    s.u = tv.v;
    s.sat = false;
  }
  RelayStep(s, tv.e);
  if (s.Manual) s.u = s.u_man;
  hooks.ShowControl(s, tv);

  const double a_u = std::exp(-h / (kFilterGuard + Tu));

  // Pulse-width generator, run whatever PWM says so that switching to it is seamless
  const int32_t d_pwm = s.d_pwm > 0 ? s.d_pwm : 1;
  if (s.pwm_count % d_pwm == 0) s.pwm_on = TruncToInt32(s.N_pwm * (0.2 * s.u));
  s.u_pwm = s.pwm_count < s.pwm_on ? kUMax : 0;
  if (++s.pwm_count >= s.N_pwm) s.pwm_count = 0;

  if (!s.Simulation) {
    s.u_out = Finite(a_u * s.u_out + (1 - a_u) * s.u, 0);
    const double w = s.PWM ? s.u_pwm : s.u_out;
    board.WriteOutput(OutputCount(w));
  }

  hooks.IndicatorStep(s, tv);
  if (s.logging) hooks.WriteLogLine(s, tv);
  if (s.st_running) hooks.StepTestCapture(s, tv);
  hooks.DrawChartStep(s, tv);

  s.t = Finite(s.t + h, s.t);
  s.t_plot = Finite(s.t_plot + h, s.t_plot);

  // Start points of the next tick's derivative and chart segments
  s.y_d_prev = s.y_d;
  s.y_prev = s.y_f;
  s.u_prev = s.u;
  if (s.x_sel) s.x_sel_prev = s.*s.x_sel;
  if (s.z_sel) s.z_sel_prev = s.*s.z_sel;
  hooks.UpdateVarList(s, tv);
}

int32_t OutputCount(double volts) {
  // Kept as the product volts * 255 * 0.2 in this order: volts * 51 rounds
  // differently for some levels just below a whole count.
  return TruncToInt32(volts * 255 * 0.2);
}

void SampleTick(ControllerState& s, Board& board) {
  static TickHooks no_hooks;
  SampleTick(s, board, no_hooks);
}

}  // namespace pidlab
