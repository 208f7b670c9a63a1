#pragma once
// The loop's way back from a board hold (a board away, being opened, back
// from Simu, or a reading gone stale): the first fresh reading is not a step.
// Without this the filters, held at the old reading, would meet the new one
// at once, and the derivative would kick the output to a limit.

#include "engine/ControllerState.h"

namespace pidlab {

// What the tick keeps from before its board read.
struct HoldReturn {
  bool resuming = false;  // the previous tick held: this one may be the first fresh
  bool measured = false;  // the hold came after readings (not the start without a board)
  double u_held = 0;      // the output the held loop gave
};

// Before the read. A simulated tick leaves no reading to go on from.
HoldReturn BeforeBoardRead(ControllerState& s);

// A fresh reading y: after a hold, the measurement filter and the derivative
// start from it.
void TakeFreshReading(ControllerState& s, const HoldReturn& r, double y);

// Once the tick's PID law is worked out: after a hold that followed
// readings, the integral takes up what the other parts leave of the held
// output, so u goes on from it (as after the relay). After a hold that began
// before any reading, the output the loop held rested on no measurement, and
// it is not carried on.
void ResumeAfterHold(ControllerState& s, const HoldReturn& r, double Ti);

// The bumpless return of the hold and of the relay: I_state set so that the
// integral part takes up what the other parts (P, D, feed-forward, load)
// leave of the output u. K must not be 0; a result that is not finite keeps
// the old integral.
void TakeUpOutput(ControllerState& s, double u, double Ti);

}  // namespace pidlab
