// Parameter file and data log.
#include "ui/Unit1.h"

void TForm1::WireFileControls() {}

void TForm1::LogTick() {}
