#pragma once
// Identification of a first-order model with dead time,
//   G(s) = k0 e^(-L s) / (1 + T s),
// from an open-loop step response by the two-level method: the first times
// the response reaches the fractions lev1 and lev2 of its total change give T
// and L, the ratio of the changes of y and u gives k0.

#include <optional>
#include <span>

#include "engine/ControllerState.h"
#include "tuning/StepTestBox.h"

namespace pidlab {

struct StepModel {
  bool ok = false;  // false: no model; box says why
  double k0 = 0;    // V/V
  double L = 0;     // s
  double T = 0;     // s
  double T63 = 0;   // s from the start to 63 % of the change; shown, not kept
  StepBox box;      // the refusal when !ok
};

// The pure computation on the valid entries (record.size() is st_n, the last
// entry has index n = st_n - 1). sign is the sign of the step (+1, -1 or 0)
// and orients the level searches; h is the sampling period in force, s.
//
// Levels are fractions strictly between 0 and 1 and must differ. Start and end
// values and crossing times are means of three entries, so a model needs at
// least three entries and every crossing at entry 2 or later; anything else is
// refused with a box, as is a step of 0, a change of u of 0, a response that
// does not change, and a result that is not finite.
StepModel AnalyseStepTest(std::span<const StepTestSample> record, int sign, double lev1, double lev2,
                          double c_h, double h);

// The box after an analysis: "k0=", "L=", "T=", "T63=" with 3, 4, 4 and 4
// significant digits, window colours.
StepBox AnalysisBox(const StepModel& m, char decimal_sep);

// "Stop steptest" with the level fields and c_h already read: with no entries
// only the "Must Start" box; otherwise the test stops, lev1, lev2 and c_h are
// stored, and the record is analysed with the sign of the stored step and the
// present h. A model replaces k0, L and T, and the caller runs the tuning rule;
// a refusal leaves the model as it was. The box is the one to show.
// Without c_h (its field did not parse) only k0 and T, which do not depend on
// it, are replaced; L keeps its value and the caller runs no tuning.
StepModel StopAndAnalyse(ControllerState& s, double lev1, double lev2, std::optional<double> c_h,
                         char decimal_sep);

}  // namespace pidlab
