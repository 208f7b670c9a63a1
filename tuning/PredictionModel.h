#pragma once
// The process model the predictions and the robustness figures simulate,
// apart from the model the rules read. The rules keep the step-test box's
// k0, L and T as the box shows them; the predictions want the process
// itself, and the box's two-level L reads its crossings at the sample before
// them, so on a coarse record it misses up to 1.3 samples of dead time. From a
// step-test record the predictions therefore run the least-squares fit of
// the same record (tuning/Identify.h, with the simulator's own
// discretisation; first or second order, as the record supports), when that
// fit is good; otherwise, and for a model without a record, the box's model
// with the process dead time L - (c_h + 1) h.
//
// Where the record cannot support a verdict on stability (h at least twice
// T, or L under two sampling periods so that the process dead time clips to
// 0), the model says so: a row whose verdict a small error of the model can
// turn is then shown as uncertain.

#include <span>
#include <string>

#include "engine/ControllerState.h"
#include "tuning/Identify.h"
#include "tuning/ModelLoop.h"

namespace pidlab {

enum class PredictionSource { Box, Fit };

struct PredictionModel {
  LoopProcess process;  // km, T1, T2 (0 for a first-order model), tau
  PredictionSource source = PredictionSource::Box;
  ModelKind fit_kind = ModelKind::Fopdt;  // the fit's structure, for a fit
  double span = 0;                        // each phase's length, s (PredictionSpan of the box's L and T)
  // The record cannot tell stable from unstable for a fragile row.
  bool in_doubt = false;
};

// A fit whose fit figure is below this follows the record too loosely to
// stand in for the box's model.
inline constexpr double kGoodFitPct = 80;

// Whether the record behind the model k0 e^(-L s)/(1 + T s) (L as the box
// gives it) is too coarse to settle stability: h >= 2 T, or
// L < max(2, c_h + 1) h.
bool VerdictInDoubt(double L, double T, const PredictionSetup& setup);

// The box's model: k0, T and the process dead time ModelDeadTime(L).
PredictionModel BoxPredictionModel(double k0, double L, double T, const PredictionSetup& setup);

// The model from the step-test record behind the box's k0, L, T (the entries
// of StepStart on are fitted): the fit when it is good, else the box's.
PredictionModel StepTestPredictionModel(std::span<const StepTestSample> record, double k0, double L, double T,
                                        const PredictionSetup& setup);

// The same for the record held in s (its st_data, s.k0, s.L, s.T, s.h, s.N)
// with the c_h given.
PredictionModel StepTestPredictionModel(const ControllerState& s, double c_h);

// "the least-squares FOPDT fit of the step-test record, k = 1.3, T = 5 s,
// process dead time 0.5 s" (SOPDT: T1 and T2) or "the model k0, T with the
// process dead time L - (c_h + 1) h = L - 0.2 s = 0.3 s, not below 0 (the
// loop's tick adds its own delay)": the model the predictions ran, for the
// assumed lines.
std::string PredictionModelText(const PredictionModel& m, const PredictionSetup& setup, char decimal_sep);

}  // namespace pidlab
