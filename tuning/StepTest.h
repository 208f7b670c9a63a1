#pragma once
// Starting a step test and recording it, on the state alone. The window adds
// its fields, the Manual check box and the message box around these calls.

#include "engine/ControllerState.h"
#include "tuning/StepTestBox.h"

namespace pidlab {

// The first part of a start, before the step is known: the test runs, entry 0
// is (t, y_f, u) as they stand (t already advanced to the next tick's time)
// and manual mode is on. Manual mode is switched on through SetManual only if
// it was off, so u_man takes the present u then and keeps its value otherwise;
// the window ticks its Manual box without running the switch a second time.
// Returns false, changing nothing, for a start that comes before any tick has
// recorded the previous start's step (the second press of a double click):
// it is the same start, and its step must not be added again. A start after
// that tick starts the test over.
bool BeginStepTest(ControllerState& s);

// The second part: stores the step and raises (or lowers) u_man by it; the new
// value reaches the process at the next tick and is not limited here. A
// non-finite step is ignored (nothing changes). Returns the "Click Stop" box.
StepBox ApplyStep(ControllerState& s, double step);

// Both parts, for a start with the step given as a number.
StepBox StartStepTest(ControllerState& s, double step);

// The tick's capture while a test runs: appends (t, y_f, u). Returns true
// when the record has just become full (or already was); the caller then runs
// the stop-and-analyse operation at once, as if "Stop steptest" was pressed.
bool CaptureStepTestSample(ControllerState& s);

}  // namespace pidlab
