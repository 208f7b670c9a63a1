#pragma once
// The window program's steps inside the tick, on the loop thread: the
// indicator computation, the data-log line, the step-test capture and the
// chart's plan. Nothing here draws; what the window shows is handed over
// through LoopShare, and the window draws it at the screen's pace.

#include "engine/TickHooks.h"
#include "loop/LoopShare.h"

namespace pidlab {

class WindowTickHooks final : public TickHooks {
 public:
  explicit WindowTickHooks(LoopShare& share) : share_(share) {}

  void ReferenceBarStep(ControllerState&, const TickValues&) override { share_.NoteReferenceMoved(); }
  void IndicatorStep(ControllerState& s, const TickValues&) override;
  // A failed write closes the log; the window says so on its status line.
  void WriteLogLine(ControllerState& s, const TickValues&) override;
  // A full record ends the test at once (no later tick captures); the window
  // runs the analysis, as if "Stop steptest" was pressed.
  void StepTestCapture(ControllerState& s, const TickValues&) override;
  void DrawChartStep(ControllerState& s, const TickValues& tv) override;
  void UpdateVarList(ControllerState&, const TickValues& tv) override { share_.NoteTick(tv); }

 private:
  LoopShare& share_;
};

}  // namespace pidlab
