#include "files/DataLogLine.h"

#include <charconv>
#include <cmath>

namespace pidlab {

namespace {

struct Field {
  double value;
  int decimals;
};

}  // namespace

size_t FormatLogLine(const ControllerState& s, LogLayout layout, char (&out)[kLogLineCapacity]) {
  Field fields[10];
  int n = 0;
  fields[n++] = {s.t, 3};
  fields[n++] = {s.y_f, 5};
  fields[n++] = {s.u, 5};
  fields[n++] = {s.x, 5};
  fields[n++] = {s.ref, 3};
  fields[n++] = {s.y_d, 4};
  if (layout == LogLayout::FiveInputs) {
    fields[n++] = {s.xad3, 5};
    fields[n++] = {s.xad4, 5};
    fields[n++] = {s.xad5, 5};
  }
  fields[n++] = {s.u_pwm, 2};

  char* p = out;
  char* const end = out + kLogLineCapacity - 1;  // room for the line feed
  for (int i = 0; i < n; ++i) {
    if (i > 0) {
      *p++ = ' ';
      *p++ = ' ';
    }
    // to_chars with a precision rounds like "%.nf" in the C locale, without
    // looking at the process locale.
    const auto r = std::to_chars(p, end - 2, fields[i].value, std::chars_format::fixed, fields[i].decimals);
    p = r.ec == std::errc() ? r.ptr : p;
  }
  *p++ = '\n';
  return static_cast<size_t>(p - out);
}

}  // namespace pidlab
