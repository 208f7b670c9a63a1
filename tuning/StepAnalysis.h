#pragma once
// Identification of a first-order model with dead time,
//   G(s) = k0 e^(-L s) / (1 + T s),
// from an open-loop step response by the two-level method: the first times
// the response reaches the fractions lev1 and lev2 of its total change give T
// and L, the ratio of the changes of y and u gives k0.

#include <optional>
#include <span>
#include <string>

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
  // Where the analysed part of the record begins (StepStart): the entries
  // before it were ignored. t_step is the time of the step, the first entry
  // whose u differs; both are set also when the model is refused.
  size_t first = 0;
  double t_step = 0;
  // Set by StopAndAnalyse with a model: the record's change of u is not the
  // stored step, or its spacing is not the h in force, in words; empty when
  // neither.
  std::string warning;
};

// Where the analysis of a record starts: the last entry before the largest
// change of u (the first of equal ones), the step. A record that "Start
// steptest" took, or a file that "Save ST" wrote, begins there (entry 0 holds
// u before the step, entry 1 the first one after it), so it is analysed whole;
// a response recorded elsewhere may hold samples before the step, a running
// loop's among them, which would otherwise count as dead time. 0 when u never
// changes.
size_t StepStart(std::span<const StepTestSample> record);

// "step found at t = 2 s; 19 samples before it ignored" when the analysis did
// not start at entry 0, followed by the warning when there is one; empty
// when neither. Times in FormatReal with decimal_sep.
std::string StepFoundNote(const StepModel& m, char decimal_sep);

// The spacing of a record's times from entry 1 on (entry 0 may share its
// time), to 12 significant digits so that the rounding of times summed tick
// by tick does not show; 0 with fewer than 3 entries.
double RecordSpacing(std::span<const StepTestSample> record);

// "the record's spacing, 0.1 s, is not the h in force, 0.02 s; ..." when the
// record's spacing differs from h by more than 1 %: the analysis counts c_h
// periods of h, so L and the predictions rest on the wrong period. Empty
// otherwise, and for a record too short to have a spacing.
std::string RecordSpacingWarning(std::span<const StepTestSample> record, double h, char decimal_sep);

// The pure computation on the valid entries (record.size() is st_n, the last
// entry has index n = st_n - 1), from StepStart on: entry 0 below is the entry
// there. sign is the sign of the step (+1, -1 or 0) and orients the level
// searches; h is the sampling period in force, s.
//
// Levels are fractions strictly between 0 and 1 and must differ. Start and end
// values and crossing times are means of three entries, so a model needs at
// least three entries and every crossing at entry 2 or later; anything else is
// refused with a box, as is a step of 0, a change of u of 0, a u that does not
// hold still after the step, a response that does not change, and a result
// that is not finite.
StepModel AnalyseStepTest(std::span<const StepTestSample> record, int sign, double lev1, double lev2,
                          double c_h, double h);

// The box after an analysis: "k0=", "L=", "T=", "T63=" with 3, 4, 4 and 4
// significant digits, window colours.
StepBox AnalysisBox(const StepModel& m, char decimal_sep);

// "Stop steptest" with the level fields and c_h already read: with no entries
// only the "Must Start" box; otherwise the test stops, lev1, lev2 and c_h are
// stored, and the record is analysed with the sign of the stored step and the
// present h (a record whose spacing is not h gets a warning: L counts c_h
// periods of h). A model replaces k0, L and T, and the caller runs the tuning rule;
// a refusal leaves the model as it was. The box is the one to show.
// Without c_h (its field did not parse) only k0 and T, which do not depend on
// it, are replaced; L keeps its value and the caller runs no tuning.
StepModel StopAndAnalyse(ControllerState& s, double lev1, double lev2, std::optional<double> c_h,
                         char decimal_sep);

}  // namespace pidlab
