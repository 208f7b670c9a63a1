#pragma once
// The title line of the chart figure: the parameters in force, so that a
// saved figure says what produced it.

#include <string>

#include "engine/ControllerState.h"

namespace pidlab {

// "K = 2, Ti = 2 s, Td = 0.5 s, h = 0.1 s", and while simulating
// "; process km = 1, T1 = 1 s, T2 = 2 s, tau = 0 s" (with ", sigma = … V"
// when there is noise), or "; process hidden" for a process from a process
// file. Numbers as the fields show them.
std::string ChartFigureTitle(const ControllerState& s, char decimal_sep);

}  // namespace pidlab
