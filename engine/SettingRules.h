#pragma once
// What happens when a parameter is set or a mode is switched. The rules take
// values, not window fields, so the window, the parameter file, the headless
// runner and the tests all go through the same code.
//
// Non-finite values are ignored (the old value stays): no entry path produces
// them, and they must never reach the loop.

#include <cstdint>

#include "engine/ControllerState.h"

namespace pidlab {

// --- Bounds of the single-value rules ------------------------------------------
// The tick and the discretisation use these too, so that values a parameter
// file stores as read can never divide by zero.
double RuleTi(double v);            // v, or 1e8 below 0.001 (integral practically off)
double RuleTd(double v);            // v if >= 0, else 0
double RuleN(double v);             // at least 0.001
double RuleH(double v);             // at least 0.001 s
double RuleLag(double v);           // T1, T2: v, or 0.001 below 0.001
double RuleNonNegative(double v);   // Ty, Tu, Tref, Tnum, tau: at least 0
int32_t RuleRefPer(double v);       // 0 below 0.1, else truncated
double RuleRangeability(double v);  // R: held within 1.01..1e6

// --- Setting a parameter ----------------------------------------------------------
void SetK(ControllerState& s, double v);   // rescales I_state so K*I_state/Ti keeps its value
void SetTi(ControllerState& s, double v);  // rescales I_state likewise
void SetTd(ControllerState& s, double v);
void SetN(ControllerState& s, double v);
void SetH(ControllerState& s, double v);   // raises To, SplitDeadTime, Discretise
void SetTo(ControllerState& s, double v);  // at least h
void SetK2(ControllerState& s, double v);
void SetKr(ControllerState& s, double v);
void SetTy(ControllerState& s, double v);
void SetTu(ControllerState& s, double v);
// Tnum takes the value of its entry only while the reference filter is on.
void SetTref(ControllerState& s, double tref, double tnum_entry);
void SetKm(ControllerState& s, double v);   // Discretise
void SetT1(ControllerState& s, double v);   // Discretise
void SetT2(ControllerState& s, double v);   // Discretise
void SetTau(ControllerState& s, double v);  // SplitDeadTime, Discretise
// The process kind and its settings, each followed by Discretise.
void SetKind(ControllerState& s, ProcessKind kind);
void SetKv(ControllerState& s, double v);
void SetU0(ControllerState& s, double v);
void SetTz(ControllerState& s, double v);  // held at least 0.001 like the lags: the zero stays
void SetValve(ControllerState& s, ValveKind valve);
void SetR(ControllerState& s, double v);
void SetSigma(ControllerState& s, double v);
void SetQuant(ControllerState& s, int32_t v);  // 0 or 3..24, else the old value stays
void SetNpwm(ControllerState& s, int32_t v);
void SetDpwm(ControllerState& s, int32_t v);  // > 0, else the old value stays
void SetLoad(ControllerState& s, double v);
void SetRef(ControllerState& s, double v);

// Sampling interval of the timer for the present h, ms.
int32_t SamplingIntervalMs(double h);

// --- Mode switches and commands ----------------------------------------------------
void SetManual(ControllerState& s, bool on);  // on: u_man := u, so the output does not jump
void SetUMan(ControllerState& s, double v);   // only while Manual; also clears sat
// Period of the square wave from an entered real: 0 below 0.1, else truncated.
void SetRefPeriod(ControllerState& s, double entered);
// On: the square wave takes the entered levels and period.
void SetAutoRef(ControllerState& s, bool on, double low, double high, double period);
struct ProcessEntries {
  double km = 1, T1 = 1, T2 = 2, tau = 0;
};
void SetSimulation(ControllerState& s, bool on, const ProcessEntries& entries);
void SetAW(ControllerState& s, bool on);
void SetIntegration(ControllerState& s, bool on);  // off also clears I_state
void NextAWMethod(ControllerState& s);
void ResetIntegral(ControllerState& s);
void Calibrate(ControllerState& s);

struct ControllerEntries {
  double K = 2, Ti = 2, Td = 0.5, h = 0.1, N = 10, To = 0.1, k2 = 0, kr = 0, Ty = 0, Tu = 0;
};
// Applies K, Ti, Td, h, N, To, k2, kr, Ty, Tu in this order: K and Ti rescale
// the integral one after the other, and To is compared with the new h.
void ApplyControllerSettings(ControllerState& s, const ControllerEntries& e);
// Applies km, T1, T2, tau in this order.
void ApplyProcessSettings(ControllerState& s, const ProcessEntries& e);

// The kind of process and its settings, as the kind dialog and a process
// file hold them.
struct KindSettings {
  ProcessKind kind = ProcessKind::Lags;
  double kv = 0.1, u0 = 2.5, Tz = 1;
  ValveKind valve = ValveKind::Linear;
  double R = 50;
  bool operator==(const KindSettings&) const = default;
};
// Applies them all, then one Discretise.
void ApplyKindSettings(ControllerState& s, const KindSettings& k);
KindSettings CurrentKindSettings(const ControllerState& s);

// The entries as the state holds them now (what fields showing the state carry).
ControllerEntries CurrentControllerEntries(const ControllerState& s);
ProcessEntries CurrentProcessEntries(const ControllerState& s);

// tau_d := trunc(tau/h + 0.001), tau_frac := tau - tau_d*h. Grows the dead-time
// line when needed (GrowDeadTimeLine); beyond kMaxDeadTimeSamples the dead
// time is cut there (UsedDeadTime tells what is simulated).
void SplitDeadTime(ControllerState& s);
// Dead time the simulator actually applies: tau_d*h + tau_frac.
double UsedDeadTime(const ControllerState& s);
// The dead time the tau field shows: tau, or beyond the longest dead-time
// line what is simulated instead of what was typed.
double ShownDeadTime(const ControllerState& s);

}  // namespace pidlab
