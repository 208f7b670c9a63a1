#pragma once
// The places where the display, the data log and the step test plug into the
// sample tick. Every hook does nothing by default, so a headless loop runs the
// same tick without any of them. Hooks run on the tick's thread, between its
// steps, and must not allocate on the hot path or wait.

#include <cstdint>

#include "engine/ControllerState.h"

namespace pidlab {

// Values that live only during one tick.
struct TickValues {
  int32_t t_whole = 0;  // trunc(t) at the start of the tick
  double y_meas = 0;    // raw measurement, V
  double r_w = 0;       // reference after the prefilter, V
  double e = 0;         // control error r_w - y_f, V
  double v = 0;         // unlimited output u_reg + load, V
};

// One tick's signals after its output was written, for comparing a response
// with its prediction: time (s), the reference before its prefilter, the
// filtered measurement y_f and the output u (V).
struct TickSample {
  double t = 0, ref = 0, y = 0, u = 0;
};

class TickHooks {
 public:
  virtual ~TickHooks() = default;
  // Right after y_f is computed (the y read-out).
  virtual void ShowMeasurement(ControllerState&, const TickValues&) {}
  // After the automatic reference moved; only while AutoRef is on.
  virtual void ReferenceBarStep(ControllerState&, const TickValues&) {}
  // Right after u is final (the u read-out).
  virtual void ShowControl(ControllerState&, const TickValues&) {}
  // After the output is written: saturation measure and lamp.
  virtual void IndicatorStep(ControllerState&, const TickValues&) {}
  // One log line; only while logging is on. Field 1 is this sample's time.
  virtual void WriteLogLine(ControllerState&, const TickValues&) {}
  // One step-test sample; only while a step test runs.
  virtual void StepTestCapture(ControllerState&, const TickValues&) {}
  // One segment per chart trace, before the time advances.
  virtual void DrawChartStep(ControllerState&, const TickValues&) {}
  // Last step: the variable list, after the time advanced.
  virtual void UpdateVarList(ControllerState&, const TickValues&) {}
};

}  // namespace pidlab
