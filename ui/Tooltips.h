#pragma once
// Tooltips of the window's controls: what each parameter means in words, its
// unit and its range or rule, so that a newcomer can read the compact layout.

#include <span>
#include <string_view>

namespace pidlab {

struct Tooltip {
  std::string_view control;  // object name of the control
  std::string_view text;
};

// Every button, edit field, check box and lamp of the layout, once each.
std::span<const Tooltip> Tooltips();

// Of each process field while a process file is loaded, in place of its own.
std::string_view HiddenProcessTooltip();

// The variable list's red line about lost ticks: what it counts.
std::string_view MissedLineTooltip();

}  // namespace pidlab
