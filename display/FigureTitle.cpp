/*
 * Builds the chart's title line from the controller's tuning and, while simulating, the process
 * parameters, formatting each number with the given decimal separator.
 */
#include "display/FigureTitle.h"

#include "engine/NumberText.h"

namespace pidlab {

std::string ChartFigureTitle(const ControllerState& s, char sep) {
  const auto num = [sep](double v) { return FormatReal(v, sep); };
  std::string title =
      "K = " + num(s.K) + ", Ti = " + num(s.Ti) + " s, Td = " + num(s.Td) + " s, h = " + num(s.h) + " s";
  // Tested first so that a hidden process never shows its settings; outside simulation nothing
  // follows the tuning.
  if (s.Simulation && s.process_hidden) {
    title += "; process hidden";  // from a process file: the answer of an exercise
  } else if (s.Simulation) {
    title += "; process km = " + num(s.km) + ", T1 = " + num(s.T1) + " s, T2 = " + num(s.T2) +
             " s, tau = " + num(s.tau) + " s";
    if (s.sigma != 0) title += ", sigma = " + num(s.sigma) + " V";
  }
  return title;
}

}  // namespace pidlab
