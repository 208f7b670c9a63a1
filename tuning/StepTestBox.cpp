/*
 * Builds the step-test message boxes. Every fixed report and every refusal goes through one
 * helper, which fills the four lines and marks the box to be painted with its background and text
 * colours. Joined turns a box back into one line of text.
 */
#include "tuning/StepTestBox.h"

#include <utility>

namespace pidlab {
namespace {

// Every box made here paints its own colours, so the window never keeps the colours of an earlier
// box.
StepBox Painted(Colour background, Colour text, std::array<std::string, 4> lines) {
  StepBox b;
  b.lines = std::move(lines);
  b.paint = BoxPaint::Set;
  b.background = background;
  b.text = text;
  return b;
}

}  // namespace

// Each line is trimmed of leading and trailing spaces, and an all-space or empty line is skipped.
// For example, {"Click Stop", "steptest", "to finish", "    "} gives "Click Stop steptest to
// finish".
std::string StepBox::Joined() const {
  std::string out;
  for (const std::string& line : lines) {
    const size_t first = line.find_first_not_of(' ');
    if (first == std::string::npos) continue;
    const size_t last = line.find_last_not_of(' ');
    if (!out.empty()) out += ' ';
    out.append(line, first, last - first + 1);
  }
  return out;
}

StepBox ClickStopBox() {
  return Painted(kBoxPurple, kBoxWhite, {"Click Stop", "steptest", "to finish", "    "});
}
StepBox MustStartBox() {
  return Painted(kBoxMaroon, kBoxYellow, {"Must Start", "steptest", "first!", "   "});
}
StepBox MustHaveBox() {
  return Painted(kBoxNavy, kBoxYellow, {"Must have", "steptest", "first!", "   "});
}
StepBox FinishFirstBox() {
  return Painted(kBoxBlack, kBoxYellow, {"Finish", "steptest", "first!", "    "});
}

StepBox AnalysisRefusal(std::string a, std::string b, std::string c, std::string d) {
  return Painted(kBoxMaroon, kBoxYellow, {std::move(a), std::move(b), std::move(c), std::move(d)});
}

StepBox DesignRefusal(std::string a, std::string b, std::string c, std::string d) {
  return Painted(kBoxBlack, kBoxYellow, {std::move(a), std::move(b), std::move(c), std::move(d)});
}

}  // namespace pidlab
