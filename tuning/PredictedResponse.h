#pragma once
// The predicted response of a proposal: the identified model run in a loop
// with the proposed controller by the engine's own sample tick and simulator
// (tuning/ModelLoop.h, whose simulated process carries the process dead time
// L - c_h h - h), once after a unit step of the reference and once
// after a unit step of the load, each from rest, and judged with the response
// metrics.
//
// The loop starts at rest at an operating point in the middle of the output
// range, and the steps are scaled down so that the output stays clear of its
// limits; the figures are given for unit steps. A stable loop thus shows its
// linear response, and a loop whose output reaches a limit has diverged.

#include <array>
#include <string>
#include <vector>

#include "tuning/ModelLoop.h"
#include "tuning/PredictionModel.h"
#include "tuning/ResponseMetrics.h"
#include "tuning/Robustness.h"
#include "tuning/RuleTable.h"

namespace pidlab {

// One phase for plotting: deviations from the operating point per unit step
// (V per V), y the measurement and u the control signal (the process input,
// load included). t in s from the step: the first sample is the loop at rest
// just before the step and the second, also at t = 0, the tick that takes it,
// so that a line plot draws the jump of u upright; then one sample every h.
// A long phase keeps every k-th sample, at most kTraceMaxSamples in all, and
// always its first and last. A diverging loop's trace ends where it was
// found diverging.
struct ResponseTrace {
  std::vector<double> t, y, u;
};
inline constexpr size_t kTraceMaxSamples = 2000;

struct Prediction {
  std::string refusal;  // non-empty: no prediction, and why
  // The loop diverged, or its closed loop is unstable; the figures are not
  // meaningful.
  bool unstable = false;
  // The record behind the model cannot tell whether this loop is stable, and
  // the row is fragile or unstable on the model, so that a small error of the
  // model can turn its verdict.
  bool uncertain = false;
  double phase = 0;       // length of each of the two phases, s
  StepMetrics reference;  // unit reference step
  // Unit load step at the process input, from rest: the integral of |ref - y|, V s.
  double load_iae = 0;
  double load_peak = 0;           // largest |ref - y| after the load step, V
  ResponseTrace reference_trace;  // unit reference step
  ResponseTrace load_trace;       // unit load step at the process input, from rest
  Robustness robustness;
};

// A predicted Ms above this marks a fragile loop.
inline constexpr double kFragileMs = 2;

// Each phase lasts PredictionSpan, at most this many ticks.
inline constexpr int kPredictionMaxTicks = 100000;

// The length of each phase for a model: 12 (L + T), s.
double PredictionSpan(double L, double T);

// The response of the loop of SetUpLoop on any simulated process, each phase
// span s long: the prediction on a model and the check of it on the process
// itself run the same code.
Prediction LoopResponse(const LoopProcess& process, double K, double Ti, double Td,
                        const PredictionSetup& setup, double span);

// The model k0, L, T (L as the box gives it) with the controller K, Ti, Td.
Prediction PredictResponse(double k0, double L, double T, double K, double Ti, double Td,
                           const PredictionSetup& setup);

struct RuleRow {
  RuleProposal rule;
  Prediction prediction;
};

// The rules with their predictions on the box's model (BoxPredictionModel).
std::vector<RuleRow> PredictRules(double k0, double L, double T, const std::vector<RuleProposal>& rules,
                                  const PredictionSetup& setup);
// The rules with their predictions on a prediction model; a row that is
// unstable or has Ms above kFragileMs is uncertain when the model is in doubt.
std::vector<RuleRow> PredictRules(const PredictionModel& model, const std::vector<RuleProposal>& rules,
                                  const PredictionSetup& setup);

// The table's columns and the texts of one row, shared by pidlab-sim and the
// window: rule, K, Ti, Td, overshoot, settling time, IAE of the reference
// step, IAE of the load step, Ms, gain margin, phase margin; units in the
// headers, which are UTF-8. Figures with 4 significant digits; a figure
// without a value is a word: "unstable", "not settled", the prediction's
// refusal, "uncertain" for an uncertain row, "∞" for a gain margin that is infinite and "none" for a phase
// margin where |L| never crosses 1.
inline constexpr int kRuleColumns = 11;
extern const std::array<const char*, kRuleColumns> kRuleColumnNames;
std::array<std::string, kRuleColumns> RuleRowTexts(const RuleRow& row, char decimal_sep);

// The table as text, columns padded with blanks, one row a line.
std::string FormatRuleTable(const std::vector<RuleRow>& rows, char decimal_sep);

// What the predictions assume, in one sentence for under the table: on the
// box's model, or (second form) on the model named by PredictionModelText.
std::string PredictionAssumptions(const PredictionSetup& setup, char decimal_sep);
std::string PredictionAssumptions(const PredictionModel& model, const PredictionSetup& setup,
                                  char decimal_sep);

}  // namespace pidlab
