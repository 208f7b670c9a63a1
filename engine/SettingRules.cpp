/*
 * Applies parameter and mode changes to the controller state. Each setter drops non-finite input,
 * so the old value stays, and clamps the rest through the same Rule bounds the tick uses. Setters
 * of process constants re-run Discretise after storing; h and tau also re-split the dead time
 * first. SetK and SetTi rescale I_state so the integral term keeps its value, and the batch
 * appliers call the single setters in a fixed order.
 */
#include "engine/SettingRules.h"

#include <algorithm>
#include <cmath>

#include "engine/Numeric.h"
#include "engine/ProcessModel.h"

namespace pidlab {

namespace {
bool Usable(double v) {
  return std::isfinite(v);
}
}  // namespace

// Example: 0.0005 gives 1e8, so K*I_state/Ti becomes tiny and the integral part practically
// vanishes.
double RuleTi(double v) {
  return v < 0.001 ? 1e8 : v;
}
double RuleTd(double v) {
  return v >= 0 ? v : 0;
}
double RuleN(double v) {
  return v >= 0.001 ? v : 0.001;
}
double RuleH(double v) {
  return std::max(0.001, v);
}
double RuleLag(double v) {
  return v < 0.001 ? 0.001 : v;
}
double RuleNonNegative(double v) {
  return std::max(0.0, v);
}
double RuleRangeability(double v) {
  return std::clamp(v, 1.01, 1e6);
}
// Example: 2.9 gives 2. An entry below 0.1 gives 0, which the tick's automatic reference treats as
// a period of 1.
int32_t RuleRefPer(double v) {
  return v < 0.1 ? 0 : TruncToInt32(v);
}

// K*I_state stays constant, e.g. K going from 2 to 4 halves I_state from 1 to 0.5. For v zero or
// negative, I_state is left as it was.
void SetK(ControllerState& s, double v) {
  if (!Usable(v)) return;
  const double old = s.K;
  s.K = v;
  if (v > 0) s.I_state = Finite(s.I_state * old / v, s.I_state);
}

// I_state/Ti stays constant, e.g. Ti going from 2 to 4 doubles I_state from 1 to 2. The new Ti is
// stored through RuleTi, so a tiny entry becomes 1e8 before the rescale.
void SetTi(ControllerState& s, double v) {
  if (!Usable(v)) return;
  const double old = s.Ti;
  s.Ti = RuleTi(v);
  // A Ti of 0 or less can only come from a file; nothing sensible to keep then.
  if (old > 0) s.I_state = Finite(s.I_state * s.Ti / old, s.I_state);
}

void SetTd(ControllerState& s, double v) {
  if (Usable(v)) s.Td = RuleTd(v);
}

void SetN(ControllerState& s, double v) {
  if (Usable(v)) s.N = RuleN(v);
}

// To is raised to at least the new h, as SetTo requires. The dead time is split before Discretise
// because its whole number of samples depends on h.
void SetH(ControllerState& s, double v) {
  if (!Usable(v)) return;
  s.h = RuleH(v);
  s.To = std::max(s.To, s.h);
  SplitDeadTime(s);
  Discretise(s);
}

void SetTo(ControllerState& s, double v) {
  if (Usable(v)) s.To = std::max(s.h, v);
}

void SetK2(ControllerState& s, double v) {
  if (Usable(v)) s.k2 = v;
}

void SetKr(ControllerState& s, double v) {
  if (Usable(v)) s.kr = v;
}

void SetTy(ControllerState& s, double v) {
  if (Usable(v)) s.Ty = RuleNonNegative(v);
}

void SetTu(ControllerState& s, double v) {
  if (Usable(v)) s.Tu = RuleNonNegative(v);
}

// With Tref = 0, Tnum is cleared whatever was entered. A non-finite Tnum entry keeps the previous
// Tnum.
void SetTref(ControllerState& s, double tref, double tnum_entry) {
  if (!Usable(tref)) return;
  s.Tref = RuleNonNegative(tref);
  if (s.Tref > 0) {
    if (Usable(tnum_entry)) s.Tnum = RuleNonNegative(tnum_entry);
  } else {
    s.Tnum = 0;
  }
}

void SetKm(ControllerState& s, double v) {
  if (!Usable(v)) return;
  s.km = v;
  Discretise(s);
}

void SetT1(ControllerState& s, double v) {
  if (!Usable(v)) return;
  s.T1 = RuleLag(v);
  Discretise(s);
}

void SetT2(ControllerState& s, double v) {
  if (!Usable(v)) return;
  s.T2 = RuleLag(v);
  Discretise(s);
}

void SetTau(ControllerState& s, double v) {
  if (!Usable(v)) return;
  s.tau = RuleNonNegative(v);
  SplitDeadTime(s);
  Discretise(s);
}

void SetKind(ControllerState& s, ProcessKind kind) {
  s.kind = kind;
  Discretise(s);
}

void SetKv(ControllerState& s, double v) {
  if (!Usable(v)) return;
  s.kv = v;
  Discretise(s);
}

void SetU0(ControllerState& s, double v) {
  if (Usable(v)) s.u0 = v;
}

void SetTz(ControllerState& s, double v) {
  if (!Usable(v)) return;
  s.Tz = RuleLag(v);
  Discretise(s);
}

void SetValve(ControllerState& s, ValveKind valve) {
  s.valve = valve;
}

void SetR(ControllerState& s, double v) {
  if (Usable(v)) s.R = RuleRangeability(v);
}

void ApplyKindSettings(ControllerState& s, const KindSettings& k) {
  s.kind = k.kind;
  if (Usable(k.kv)) s.kv = k.kv;
  SetU0(s, k.u0);
  if (Usable(k.Tz)) s.Tz = RuleLag(k.Tz);
  s.valve = k.valve;
  SetR(s, k.R);
  Discretise(s);
}

KindSettings CurrentKindSettings(const ControllerState& s) {
  return {s.kind, s.kv, s.u0, s.Tz, s.valve, s.R};
}

void SetSigma(ControllerState& s, double v) {
  if (Usable(v)) s.sigma = v;
}

// Values 1, 2, negatives and anything above 24 are rejected.
void SetQuant(ControllerState& s, int32_t v) {
  if (v == 0 || (v >= 3 && v <= 24)) s.quant = v;
}

void SetNpwm(ControllerState& s, int32_t v) {
  s.N_pwm = v;
}

void SetDpwm(ControllerState& s, int32_t v) {
  if (v > 0) s.d_pwm = v;
}

void SetLoad(ControllerState& s, double v) {
  if (Usable(v)) s.load = v;
}

void SetRef(ControllerState& s, double v) {
  if (Usable(v)) s.ref = v;
}

// Example: h = 0.1 gives 100 ms. An h below 0.001 gives 1 ms.
int32_t SamplingIntervalMs(double h) {
  return TruncToInt32(1000 * RuleH(h));
}

// Switching off leaves u_man as it was, and the next tick's PID output takes over.
void SetManual(ControllerState& s, bool on) {
  if (on) s.u_man = s.u;
  s.Manual = on;
}

// The manual output bypasses the limiter, so a limit flag left from before would be stale.
void SetUMan(ControllerState& s, double v) {
  if (!s.Manual || !Usable(v)) return;
  s.u_man = v;
  s.sat = false;
}

void SetAutoRef(ControllerState& s, bool on, double low, double high, double period) {
  s.AutoRef = on;
  if (!on) return;
  if (Usable(low)) s.ref_low = low;
  if (Usable(high)) s.ref_high = high;
  SetRefPeriod(s, period);
}

void SetRefPeriod(ControllerState& s, double entered) {
  if (Usable(entered)) s.ref_per = RuleRefPer(entered);
}

void SetSimulation(ControllerState& s, bool on, const ProcessEntries& entries) {
  s.Simulation = on;
  if (!on) return;
  ApplyProcessSettings(s, entries);
  Discretise(s);
}

void SetAW(ControllerState& s, bool on) {
  s.AW = on;
}

void SetIntegration(ControllerState& s, bool on) {
  s.Integration = on;
  if (!on) s.I_state = 0;
}

// Example: mode 2 wraps to 0, and a negative mode is treated as 0 and advances to 1.
void NextAWMethod(ControllerState& s) {
  // A mode outside 0..2 (set by hand) restarts the cycle instead of staying outside.
  const int32_t m = s.AW_mode < 0 ? 0 : s.AW_mode % ControllerState::AW_modes;
  s.AW_mode = (m + 1) % ControllerState::AW_modes;
}

void ResetIntegral(ControllerState& s) {
  s.I_state = 0;
}

// Chooses kr so that kr*y_f - k2*x equals the present u, so the feedforward alone reproduces the
// present output when the reference equals y_f. The step is skipped near y_f = 0 to avoid dividing
// by it.
void Calibrate(ControllerState& s) {
  s.I_state = 0;
  if (std::fabs(s.y_f) > 1e-6) s.kr = Finite((s.k2 * s.x + s.u) / s.y_f, s.kr);
}

// K is set before Ti, so each rescale of I_state uses the other's current value. h is set before
// To, so To is checked against the new h.
void ApplyControllerSettings(ControllerState& s, const ControllerEntries& e) {
  SetK(s, e.K);
  SetTi(s, e.Ti);
  SetTd(s, e.Td);
  SetH(s, e.h);
  SetN(s, e.N);
  SetTo(s, e.To);
  SetK2(s, e.k2);
  SetKr(s, e.kr);
  SetTy(s, e.Ty);
  SetTu(s, e.Tu);
}

void ApplyProcessSettings(ControllerState& s, const ProcessEntries& e) {
  SetKm(s, e.km);
  SetT1(s, e.T1);
  SetT2(s, e.T2);
  SetTau(s, e.tau);
}

ControllerEntries CurrentControllerEntries(const ControllerState& s) {
  return {s.K, s.Ti, s.Td, s.h, s.N, s.To, s.k2, s.kr, s.Ty, s.Tu};
}

ProcessEntries CurrentProcessEntries(const ControllerState& s) {
  return {s.km, s.T1, s.T2, s.tau};
}

// The 0.001 absorbs rounding when tau is a whole multiple of h. Example: tau 0.25 with h 0.1 gives
// tau_d 2 and tau_frac 0.05.
void SplitDeadTime(ControllerState& s) {
  const double h = RuleH(s.h);
  const double tau = RuleNonNegative(s.tau);
  const double samples = std::trunc(tau / h + 0.001);
  if (samples > kMaxDeadTimeSamples) {
    s.tau_d = kMaxDeadTimeSamples;
    s.tau_frac = 0;
  } else {
    s.tau_d = static_cast<int32_t>(samples);
    s.tau_frac = tau - s.tau_d * h;
  }
  // The simulator reads entry tau_d + 1 of the line.
  GrowDeadTimeLine(s, static_cast<size_t>(s.tau_d) + 2);
}

double UsedDeadTime(const ControllerState& s) {
  return s.tau_d * RuleH(s.h) + s.tau_frac;
}

// Past the cap, the field shows the shorter dead time actually simulated.
double ShownDeadTime(const ControllerState& s) {
  return s.tau_d >= kMaxDeadTimeSamples ? UsedDeadTime(s) : s.tau;
}

}  // namespace pidlab
