/*
 * Collects the hover texts of the controls. They sit in one constant table of name-and-text pairs,
 * grouped by panel under the comments inside it, and Tooltips hands that table out read-only. Two
 * further texts, for a process loaded as hidden and for the line about missed sampling periods,
 * are returned by their own functions rather than through the table. Many texts state limits and
 * defaults in words, such as Ti below 0.001 becoming 1E8 or quant taking 0 or 3 to 24. Nothing
 * here ties those numbers to the values the fields really take, so a changed limit needs its text
 * changed by hand.
 */
#include "ui/Tooltips.h"

namespace pidlab {
namespace {

// A field with a button applies its text when the button (or Enter in the
// field) is pressed; the text stays red until then.
constexpr Tooltip kTooltips[] = {
    // Board status and reference
    // InitEdit's tooltip follows the board status (the full text with its reason).
    {"RefLowEdit",
     "ref_low: low level of the automatic square-wave reference, V. Taken when RefAuto is ticked."},
    {"RefHighEdit",
     "ref_high: high level of the automatic square-wave reference, V. Taken when RefAuto is ticked."},
    {"RefPeriodEdit",
     "ref_per: period of the square-wave reference, whole seconds (below 0.1 gives 0). Taken when RefAuto is "
     "ticked."},
    {"AutoRefBox",
     "RefAuto: the reference follows a square wave between ref_low and ref_high with period ref_per."},
    {"refButton", "Apply the reference ref, V (Enter in the field does the same)."},
    {"refEdit", "ref: reference (set point), V, 0 to 5 on the board. Press \"ref\" or Enter to apply."},
    {"loadButton", "Apply the load, V (Enter in the field does the same)."},
    {"loadEdit",
     "load: disturbance added to the controller output before the limiter, V. Press \"load\" or Enter to "
     "apply."},
    {"yEdit", "y: filtered measurement of the last sample, V."},
    {"uEdit", "u: control signal of the last sample after the limiter, V (0 to 5)."},
    {"Sat", "Saturation lamp: lit while the limiter cuts the control signal; the colour tells how far."},
    // Controller parameters
    {"KButton", "Apply the controller gain K (Enter in the field does the same)."},
    {"KEdit", "K: controller gain, no unit. Any value; the integral part keeps its value when K changes."},
    {"TiButton", "Apply the integral time Ti (Enter in the field does the same)."},
    {"TiEdit", "Ti: integral time, s. Below 0.001 it becomes 1E8 (integral action practically off)."},
    {"TdButton", "Apply the derivative time Td (Enter in the field does the same)."},
    {"TdEdit", "Td: derivative time, s, at least 0."},
    {"NButton", "Apply the derivative filter factor N (Enter in the field does the same)."},
    {"NEdit", "N: derivative filter factor, no unit, at least 0.001; the filter time constant is Td/N."},
    {"hButton", "Apply the sampling period h (Enter in the field does the same)."},
    {"hEdit", "h: sampling period, s, at least 0.001. The loop runs once every h."},
    {"ToButton", "Apply the tracking time To (Enter in the field does the same)."},
    {"ToEdit", "To: tracking time constant of anti-windup method 2, s, at least h."},
    {"CalcParamButton",
     "CalcPar: propose K, Ti, Td by pole placement on the simulated process (shown in red, not applied)."},
    {"SetParamButton", "SetPar: apply all controller fields at once (K, Ti, Td, h, N, To, k2, kr, Ty, Tu)."},
    {"wnEdit",
     "wn: natural frequency of the wanted closed-loop poles, rad/s. Used by CalcPar and Approx2 (Enter: "
     "CalcPar)."},
    {"zEdit",
     "zeta: relative damping of the wanted closed-loop poles, no unit. Used by CalcPar and Approx2 (Enter: "
     "CalcPar)."},
    {"alfaEdit",
     "alfa: the third pole lies at alfa times wn, no unit. Used by CalcPar and Approx2 (Enter: CalcPar)."},
    // Bars, modes and the variable list
    {"yBar", "Measurement bar: the filtered measurement y, 51 pixels per volt."},
    {"refBar", "Reference bar: the reference ref, 51 pixels per volt."},
    {"refBar1", "Click here to set the reference to the height of the click."},
    {"resetButton", "Reset: set the integral state to 0."},
    {"AWButton",
     "Anti-windup on or off. The caption names the method: AW0 conditional integration, AW1 integration "
     "stops while limited, AW2 tracking with To."},
    {"AW", "Anti-windup lamp: lit while anti-windup is on. Click to choose the next method (AW0, AW1, AW2)."},
    {"IntegButton", "Integral action on or off; switching it off also sets the integral state to 0."},
    {"Integ",
     "Integration lamp: lit while integral action is on. Click: next anti-windup method, as on the AW lamp."},
    {"VarBox", "All variables of the last sample."},
    // Simulated process
    {"SimuBox",
     "Simu: run the loop on the simulated process instead of the board. Right-click: load or unload a "
     "process file."},
    {"SigmaButton", "Apply the noise level sigma (Enter in the field does the same)."},
    {"SigmaEdit",
     "sigma: noise level of the simulated measurement, V (any value; 0 is no noise). Not a standard "
     "deviation: the noise is the mean of 12 uniform draws, nearly normal, with a standard deviation of "
     "sigma/12 and never beyond ±sigma/2 (sigma = 0.1: 0.0083 V, within about ±0.03 V in practice)."},
    {"quantButton", "Apply the A/D resolution quant (Enter in the field does the same)."},
    {"quantEdit",
     "quant: resolution of the simulated measurement in bits: 0 (none) or 3 to 24; other values are "
     "ignored."},
    {"kmButton", "Apply the process gain km (Enter in the field does the same)."},
    {"kmEdit", "km: gain of the simulated process, V/V."},
    {"SetProcParButton", "SetProcPar: apply km, T1, T2 and tau at once."},
    {"tauButton", "Apply the dead time tau (Enter in the field does the same)."},
    {"tauEdit",
     "tau: dead time of the simulated process, s, at least 0; need not be a whole number of samples."},
    {"T1Button", "Apply the first time constant T1 (Enter in the field does the same)."},
    {"T1Edit", "T1: first time constant of the simulated process, s, at least 0.001."},
    {"T2Button", "Apply the second time constant T2 (Enter in the field does the same)."},
    {"T2Edit", "T2: second time constant of the simulated process, s, at least 0.001."},
    {"ProcessKindButton",
     "kind: opens \"Process kind\", the kind of simulated process (two lags, integrating, inverse "
     "response), its settings and the valve in "
     "front of it."},
    {"KindBox",
     "kind: lags km e^(-tau s)/((1+T1 s)(1+T2 s)); integrating kv e^(-tau s)/(s (1+T2 s)), a tank level "
     "driven by the inflow less the outflow u0, held within ±1000 V; inverse-response "
     "km (1-Tz s) e^(-tau s)/((1+T1 s)(1+T2 s))."},
    {"kvEdit", "kv: gain of the integrating process, V/(V s): the level's rate per volt of inflow."},
    {"u0Edit", "u0: the tank's outflow, V: the inflow (the valve's output) at which the level holds still."},
    {"TzEdit",
     "Tz: time constant of the inverse response's zero, s, at least 0.001: the larger, the deeper "
     "the response first goes the wrong way."},
    {"ValveBox",
     "valve: maps u over 0..5 V to the process input: linear (u itself), quick-opening 5 sqrt(u/5), "
     "equal-percentage 5 (R^(u/5) - 1)/(R - 1)."},
    {"REdit", "R: rangeability of the equal-percentage valve, 1.01 to 1e6 (typically 20 to 50)."},
    {"KindApplyButton", "Apply the kind, its settings and the valve to the simulated process."},
    // P, I and D bars
    {"PIDbarButton",
     "Click: show or hide the P, I and D bars (how u divides between the three parts). Right-click: "
     "colours."},
    // Strip chart
    {"PlotWin", "Strip chart of the loop. Right-click: save the chart as a figure (PNG or SVG)."},
    {"PlotOnOff", "Chart lamp: click to stop or run the chart; double-click for one sweep only."},
    {"tzeroButton", "t=0: restart the time and the chart sweep from the left edge."},
    {"tscaleButton", "Apply the chart's time scale (Enter in the field does the same)."},
    {"tscaleEdit", "Tscale: chart speed, pixels per second."},
    {"PlotX_label", "Click: show or hide this trace. Right-click: choose the signal."},
    {"zLabel", "Click: show or hide this trace. Right-click: choose the signal."},
    {"P_plot", "Click: show or hide the proportional part u_P on the chart."},
    {"I_plot", "Click: show or hide the integral part u_I on the chart."},
    {"D_plot", "Click: show or hide the derivative part u_D on the chart."},
    // Manual control, PWM and filters
    {"ManualBox",
     "Manual: the output is the manual value u instead of the controller's; it starts at the present "
     "output."},
    {"uButton", "Apply the manual output u (only in manual mode; Enter in the field does the same)."},
    {"umanEdit",
     "manual output u_man, V (0 to 5 on the board): the output while Manual is ticked. Taken only in manual "
     "mode; ticking Manual sets u_man to the present u without rewriting this field."},
    {"PWMBox", "PWM: drive the output as a pulse-width signal (0 or 5 V) instead of an analogue value."},
    {"N_pwm_Button", "Apply the pulse-width period N_pwm (Enter in the field does the same)."},
    {"N_pwm_Edit",
     "N_pwm: pulse-width period, in samples. Any integer is taken, but while N_pwm < 1 the PWM output is "
     "off (0 V)."},
    {"d_pwm_Button", "Apply the duty re-sampling d_pwm (Enter in the field does the same)."},
    {"d_pwm_Edit", "d_pwm: the duty is re-sampled every d_pwm-th phase count, at least 1."},
    {"Tu_Button", "Apply the output filter time Tu (Enter in the field does the same)."},
    {"Tu_Edit", "Tu: time constant of the output filter (real board only), s, at least 0."},
    {"Ty_Button", "Apply the measurement filter time Ty (Enter in the field does the same)."},
    {"Ty_Edit", "Ty: time constant of the measurement filter, s, at least 0."},
    {"TnumEdit",
     "Tnum: lead time constant of the reference filter (1 + Tnum s)/(1 + Tref s), s, at least 0. Applied "
     "with Tref."},
    {"TrefButton", "Apply the reference filter Tref and Tnum (Enter in either field does the same)."},
    {"TrefEdit", "Tref: time constant of the reference filter, s, at least 0; 0 switches the filter off."},
    // Files and feed-forward
    {"LoadParButton",
     "Load Pars: load a parameter set saved with Save Pars. Right-click: load or unload a process file."},
    {"SaveParButton",
     "Save Pars: save the parameter set to a text file (with a process file loaded, the set names the "
     "file instead of its settings). Right-click: load or unload a process file."},
    {"StartLogButton", "Start/Stop Log: record every sample to a text file (t y u x ref y_d u_pwm, ...)."},
    {"LogFilenameEdit", "The log file in use, or what became of it."},
    {"LoadStepTestButton", "Load ST: load a recorded step test and analyse it."},
    {"SaveStepTestButton", "Save ST: save the recorded step test to a text file."},
    {"k2Button", "Apply the gain k2 on the second signal x (Enter in the field does the same)."},
    {"k2Edit", "k2: gain on the second measured signal x, subtracted from the output, no unit."},
    {"krButton", "Apply the reference feed-forward gain kr (Enter in the field does the same)."},
    {"krEdit", "kr: feed-forward gain on the reference, no unit."},
    {"calibButton",
     "Calibrate: set kr so that the feed-forward alone gives the present output at the present measurement."},
    // Step test and tuning
    {"lev1Edit",
     "lev1: first level of the two-level method, a fraction of the response between 0 and 1 (0.3)."},
    {"lev2Edit",
     "lev2: second level of the two-level method, a fraction between 0 and 1, not equal to lev1 (0.8)."},
    {"stepEdit", "step: size of the step of the manual output at \"Start steptest\", V."},
    {"Kc_appr_Button",
     "appr: which approximation of the critical gain the tuning rule uses (0, 1 or 2); click for the next."},
    {"c_h_Edit", "c_h: number of sampling periods added to the identified dead time L."},
    {"StartTestButton",
     "Start steptest: switch to manual, step the output by \"step\" and record the response."},
    {"StopTestButton", "Stop steptest: end the record, identify k0, L and T, and propose K, Ti, Td in red."},
    {"ReCalcButton", "Recalculate: propose K, Ti, Td again from the stored model with the present factors."},
    {"Approx2_Button",
     "Approx2: approximate the model by a second-order one and propose K, Ti, Td by pole placement (wn, "
     "zeta, alfa)."},
    {"b_l_Edit", "b_l: factor on Ti and Td of the Approx2 design, no unit (Enter: Approx2)."},
    {"c_K_Edit",
     "c_K: loop gain as a fraction of the approximated critical loop gain, no unit (0.4). Used at the next "
     "proposal."},
    {"sigEdit", "sig: weight of the gain terms in the Ti rule, no unit (0.5). Used at the next proposal."},
    {"a_load_Edit",
     "a_l: weight of the loop gain in the Ti rule, no unit. Used at the next proposal unless auto is "
     "ticked."},
    {"auto_a_loadCheckBox", "auto: compute a_l from f_aggr instead of taking the field."},
    {"f_aggr_Button", "Apply f_aggr, the factor of the automatic a_l (Enter in the field does the same)."},
    {"f_aggr_Edit", "f_aggr: factor of the automatic a_l, no unit (0.1). Press f_aggr or Enter to apply."},
    {"aed_Button",
     "aed: apply a_d and e_d, the factor and exponent factor of the Td rule (Enter in either field does the "
     "same)."},
    {"a_d_Edit", "a_d: factor of the Td rule, no unit (0.3). Press aed or Enter to apply."},
    {"e_d_Edit", "e_d: exponent factor of the Td rule, no unit (0.7). Press aed or Enter to apply."},
    {"Memo1",
     "Step-test messages: the identified model k0, L, T, T63, or why there is none. Right-click: compare "
     "tuning rules, show the step test."},
};

}  // namespace

// The span views the constant array directly. Its length is fixed by the initialiser, its order is
// the table's order, and because the array has static storage the span stays valid for the whole
// run. Callers cannot change the entries through it.
std::span<const Tooltip> Tooltips() {
  return kTooltips;
}

// The view refers to a string literal, so it never dangles and returning it allocates nothing.
std::string_view HiddenProcessTooltip() {
  return "hidden: the simulated process comes from a process file, for an identification exercise. Find it "
         "from y and u (step test, Identify…). \"Unload process\" (right-click Load Pars) returns to the "
         "process open before.";
}

// A string literal again, valid for the whole run. The 10-second window and the share of periods
// described here are stated in words only; this function computes neither.
std::string_view MissedLineTooltip() {
  return "Sampling periods that passed without a tick in the last 10 s (or since h was changed or the time "
         "restarted, if later), and their share of all periods due then. The loop's time runs slower than "
         "the clock while ticks are missed. The line goes once the loop keeps up.";
}

}  // namespace pidlab
