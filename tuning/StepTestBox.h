#pragma once
// The step-test message box: four short lines that every identification and
// tuning operation replaces as a whole, with the box's colours where the
// operation sets them. The window copies lines and colours as they are.
//
// The box is about ten characters wide, so every line here stays within that.

#include <array>
#include <string>

#include "engine/ControllerState.h"

namespace pidlab {

enum class BoxPaint {
  Keep,    // colours stay as they are
  Window,  // the system's window background, black text
  Set,     // background and text below
};

struct StepBox {
  std::array<std::string, 4> lines;
  BoxPaint paint = BoxPaint::Keep;
  Colour background = 0;  // with BoxPaint::Set
  Colour text = 0;        // with BoxPaint::Set

  // The lines as one sentence (command-line reports): blank lines dropped.
  std::string Joined() const;
};

// Significant digits of the gain k0 wherever the model is named (the box,
// the picture, the dialogs), so that all name it alike.
inline constexpr int kBoxGainDigits = 3;

// Colours of the box's reports.
constexpr Colour kBoxPurple = Rgb(128, 0, 128);
constexpr Colour kBoxMaroon = Rgb(128, 0, 0);
constexpr Colour kBoxNavy = Rgb(0, 0, 128);
constexpr Colour kBoxBlack = Rgb(0, 0, 0);
constexpr Colour kBoxWhite = Rgb(255, 255, 255);
constexpr Colour kBoxYellow = Rgb(255, 255, 0);

// "Start steptest": the test runs until stopped (purple, white text).
StepBox ClickStopBox();
// "Stop steptest" with nothing recorded or loaded (maroon, yellow text).
StepBox MustStartBox();
// "Save ST" with nothing recorded (navy, yellow text).
StepBox MustHaveBox();
// "Recalculate" while a test runs or before any test (black, yellow text).
StepBox FinishFirstBox();

// A refusal of the analysis: the record or the levels give no model
// (maroon, yellow text, like "Must Start").
StepBox AnalysisRefusal(std::string a, std::string b, std::string c, std::string d = "    ");
// A refusal of a design: no K, Ti, Td can be proposed from the model or the
// design values (black, yellow text, like "Finish").
StepBox DesignRefusal(std::string a, std::string b, std::string c, std::string d = "    ");

}  // namespace pidlab
