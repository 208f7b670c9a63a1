/*
 * Carries the loop across a board hold: a snapshot before each read, filters restarted at the
 * first fresh reading, then an integral that continues the held output.
 */
#include "engine/HoldReturn.h"

#include "engine/Numeric.h"

namespace pidlab {

HoldReturn BeforeBoardRead(ControllerState& s) {
  if (s.Simulation) s.board_measured = false;
  return {s.board_held && !s.Simulation, s.board_measured, s.u};
}

void TakeFreshReading(ControllerState& s, const HoldReturn& r, double y) {
  if (r.resuming) {
    s.y_f = y;
    s.y_d = y;
    s.y_d_prev = y;
  }
  s.board_measured = true;
}

void ResumeAfterHold(ControllerState& s, const HoldReturn& r, double Ti) {
  if (!r.resuming || !r.measured || s.board_held || s.Simulation || s.Manual) return;
  if (s.K == 0 || !s.Integration || RelaySwitching(s.relay)) return;
  TakeUpOutput(s, r.u_held, Ti);
  s.u_I = Finite(s.K * s.I_state / Ti, 0);
  s.u_reg = Finite(s.u_P + s.u_I + s.u_D + s.u_ff, 0);
}

void TakeUpOutput(ControllerState& s, double u, double Ti) {
  // With u 2, P 0.5, ff 0.3, other parts 0, K 2, Ti 4: rest 1.2, I_state 2.4, integral part 1.2.
  const double rest = u - s.load - s.u_P - s.u_D - s.u_ff;
  s.I_state = Finite(rest * Ti / s.K, s.I_state);
}

}  // namespace pidlab
