#pragma once
// One line of the data log: the sample's numbers with fixed decimals, two
// blanks between them, always with the point as decimal separator whatever
// the operator's locale, ended by a line feed.

#include <cstddef>

#include "engine/ControllerState.h"

namespace pidlab {

enum class LogLayout {
  TwoInputs,   // t y_f u x ref y_d u_pwm (7 numbers)
  FiveInputs,  // t y_f u x ref y_d xad3 xad4 xad5 u_pwm (10 numbers)
};

// Large enough for ten numbers of any finite magnitude (a double in fixed
// notation has at most 309 integer digits).
constexpr size_t kLogLineCapacity = 4096;

// Writes the line into out (no terminating zero) and returns its length.
size_t FormatLogLine(const ControllerState& s, LogLayout layout, char (&out)[kLogLineCapacity]);

}  // namespace pidlab
