// Step test, analysis and tuning.
#include "ui/Unit1.h"

void TForm1::WireTuningControls() {}

void TForm1::StepTestTick() {}
