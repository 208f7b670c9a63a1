/*
 * Each hook works on the tick's state and reports only through LoopShare notes or a pushed chart
 * plan, which the window picks up later.
 */
#include "loop/WindowTickHooks.h"

#include "display/ChartPlan.h"
#include "display/Indicators.h"
#include "files/DataLog.h"
#include "tuning/StepTest.h"

namespace pidlab {

void WindowTickHooks::IndicatorStep(ControllerState& s, const TickValues&) {
  pidlab::IndicatorStep(s);
}

void WindowTickHooks::WriteLogLine(ControllerState& s, const TickValues&) {
  if (!pidlab::WriteLogLine(s)) share_.NoteLogFailed();
}

// A full capture clears st_running, so later ticks stop capturing.
void WindowTickHooks::StepTestCapture(ControllerState& s, const TickValues&) {
  if (!CaptureStepTestSample(s)) return;
  s.st_running = false;
  share_.NoteStepTestFull();
}

void WindowTickHooks::DrawChartStep(ControllerState& s, const TickValues& tv) {
  share_.PushPlan(PlanChartStep(s, tv.t_whole), TickSample{s.t, s.ref, s.y_f, s.u});
}

}  // namespace pidlab
