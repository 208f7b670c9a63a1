/*
 * Records a step test in the controller state: a start takes entry 0 and switches to manual, the
 * step shifts u_man, and each tick appends one sample until capacity.
 */
#include "tuning/StepTest.h"

#include <cmath>

#include "engine/SettingRules.h"

namespace pidlab {

bool BeginStepTest(ControllerState& s) {
  // The second press of a double click finds the first press's step not yet recorded by any tick;
  // refusing it keeps the step from being added twice.
  if (s.st_running && s.st_step_waiting && s.st_n == 1) return false;
  s.st_running = true;
  s.st_step_waiting = false;
  s.st_data[0] = StepTestSample{s.t, s.y_f, s.u};
  s.st_n = 1;
  if (!s.Manual) SetManual(s, true);
  return true;
}

StepBox ApplyStep(ControllerState& s, double step) {
  const double u_man = s.u_man + step;
  // The sum is checked as well, since a finite step can still overflow u_man to infinity.
  if (std::isfinite(step) && std::isfinite(u_man)) {
    s.step = step;
    s.u_man = u_man;
    s.st_step_waiting = s.st_running;
  }
  return ClickStopBox();
}

StepBox StartStepTest(ControllerState& s, double step) {
  if (!BeginStepTest(s)) return ClickStopBox();
  return ApplyStep(s, step);
}

bool CaptureStepTestSample(ControllerState& s) {
  if (!s.st_running) return false;
  if (s.st_n < 0) s.st_n = 0;  // a count the state never holds; keeps the index valid
  if (s.st_n >= kStepTestCapacity) return true;
  s.st_data[s.st_n] = StepTestSample{s.t, s.y_f, s.u};
  ++s.st_n;
  // The first capture after a step clears the waiting flag, so a later start begins the test over.
  s.st_step_waiting = false;
  return s.st_n >= kStepTestCapacity;
}

}  // namespace pidlab
