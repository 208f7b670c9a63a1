// The data-log line: fixed decimals, point separator whatever the locale.
#include <gtest/gtest.h>

#include <clocale>
#include <string>

#include "files/DataLogLine.h"

using namespace pidlab;

namespace {

// The line is formatted into a stack buffer of kLogLineCapacity bytes, and the string takes the
// length that FormatLogLine returns.
std::string Line(const ControllerState& s, LogLayout layout) {
  char buf[kLogLineCapacity];
  return std::string(buf, FormatLogLine(s, layout, buf));
}

// The fields are separated by two spaces: t and ref with 3 decimals, y_d with 4, u_pwm with 2 and
// the rest with 5. A y_d of -0.00004 prints as -0.0000, keeping its sign.
TEST(DataLogLine, BothLayouts) {
  ControllerState s;
  s.t = 12.3;
  s.y_f = 1.234567;
  s.u = -0.5;
  s.x = 2;
  s.ref = 2;
  s.y_d = -0.00004;
  s.xad3 = 1;
  s.xad4 = 2.5;
  s.xad5 = 5;
  s.u_pwm = 5;
  EXPECT_EQ(Line(s, LogLayout::TwoInputs), "12.300  1.23457  -0.50000  2.00000  2.000  -0.0000  5.00\n");
  EXPECT_EQ(Line(s, LogLayout::FiveInputs),
            "12.300  1.23457  -0.50000  2.00000  2.000  -0.0000  1.00000  2.50000  5.00000  5.00\n");
}

TEST(DataLogLine, PointSeparatorUnderACommaLocale) {
  // Qt sets the C locale from the environment; the log must not follow it.
  const char* const candidates[] = {"de_DE.UTF-8", "sv_SE.UTF-8", "fr_FR.UTF-8", "C.UTF-8"};
  // The first of these locales that the system accepts is used; the global locale is set back to
  // "C" at the end.
  for (const char* name : candidates)
    if (std::setlocale(LC_ALL, name)) break;
  ControllerState s;
  s.t = 0.1;
  EXPECT_EQ(Line(s, LogLayout::TwoInputs), "0.100  0.00000  0.00000  0.00000  0.100  0.0000  0.00\n");
  std::setlocale(LC_ALL, "C");
}

// In fixed notation -1.7e308 has over 300 digits, so ten such fields make a line of more than 3000
// characters, and it must still end in a newline.
TEST(DataLogLine, HugeValuesFitTheBuffer) {
  ControllerState s;
  s.t = s.y_f = s.u = s.x = s.ref = s.y_d = s.xad3 = s.xad4 = s.xad5 = s.u_pwm = -1.7e308;
  const std::string line = Line(s, LogLayout::FiveInputs);
  EXPECT_EQ(line.back(), '\n');
  EXPECT_GT(line.size(), 3000u);
}

}  // namespace
