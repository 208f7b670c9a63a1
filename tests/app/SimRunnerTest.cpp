// The headless runner: arguments, settings by name, and the lines it prints.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "app/SimRunner.h"

using namespace pidlab;

namespace {

std::vector<std::string> Lines(const std::vector<std::string>& args) {
  auto options = ParseSimArguments(args);
  EXPECT_TRUE(options) << options.message;
  std::vector<std::string> lines;
  const std::string msg = RunSimulation(*options.value, [&](std::string_view l) { lines.emplace_back(l); });
  EXPECT_EQ(msg, "");
  return lines;
}

std::vector<double> Fields(const std::string& line) {
  std::istringstream in(line);  // "C" locale in tests: only used to read back
  std::vector<double> v;
  for (double d; in >> d;) v.push_back(d);
  return v;
}

TEST(SimArguments, Errors) {
  struct Case {
    std::vector<std::string> args;
    std::string message;
  } const cases[] = {
      {{"--ticks"}, "--ticks needs a number"},
      {{"--ticks", "ten"}, "'ten' is not a valid integer value"},
      {{"--ticks", "-5"}, "--ticks must not be negative"},
      {{"--at", "5"}, "--at needs a tick and a name=value"},
      {{"--at", "5", "ref"}, "'ref' is not a name=value setting"},
      {{"--frobnicate"}, "unknown argument '--frobnicate'"},
      {{"K"}, "unknown argument 'K'"},
  };
  for (const Case& c : cases) {
    auto o = ParseSimArguments(c.args);
    EXPECT_FALSE(o) << c.message;
    EXPECT_EQ(o.message, c.message);
  }
}

TEST(SimSettings, BadNamesAndValuesAreReported) {
  struct Case {
    SimSetting setting;
    std::string message;
  } const cases[] = {
      {{"Kp", "1"}, "unknown setting 'Kp'"},
      {{"K", "abc"}, "'abc' is not a valid floating point value"},
      {{"K", "1,5"}, "'1,5' is not a valid floating point value"},
      {{"quant", "8.5"}, "'8.5' is not a valid integer value"},
      {{"Manual", "yes"}, "'yes' is not a valid integer value"},
      {{"Simulation", "0"}, "Simulation is always on in pidlab-sim"},
  };
  for (const Case& c : cases) {
    ControllerState s;
    SimEntries e;
    EXPECT_EQ(ApplySimSetting(s, e, c.setting), c.message);
  }
  SimOptions o;
  o.timed.push_back({10, {"tua", "1"}});
  EXPECT_EQ(RunSimulation(o, [](std::string_view) { FAIL() << "nothing may run"; }), "unknown setting 'tua'");
}

TEST(SimSettings, GoThroughTheSettingRules) {
  ControllerState s;
  SimEntries e;
  s.I_state = 1;
  for (SimSetting set : std::vector<SimSetting>{{"K", "4"}, {"Ti", "0"}, {"N", "0"}, {"quant", "2"},
                                                 {"u_man", "3"}, {"Tnum", "1"}, {"Tref", "2"},
                                                 {"ref_per", "45.9"}, {"AutoRef", "1"}, {"Integration", "0"}}) {
    EXPECT_EQ(ApplySimSetting(s, e, set), "") << set.name;
  }
  EXPECT_EQ(s.K, 4);
  EXPECT_EQ(s.Ti, 1e8);
  EXPECT_EQ(s.N, 0.001);
  EXPECT_EQ(s.quant, 0);
  EXPECT_EQ(s.u_man, 0);  // outside manual mode
  EXPECT_EQ(s.Tnum, 1);
  EXPECT_EQ(s.ref_per, 45);
  EXPECT_TRUE(s.AutoRef);
  EXPECT_EQ(s.I_state, 0);

  s.u = 2.5;
  ApplySimSetting(s, e, {"Manual", "1"});
  EXPECT_EQ(s.u_man, 2.5);
  ApplySimSetting(s, e, {"u_man", "3"});
  EXPECT_EQ(s.u_man, 3);
  ApplySimSetting(s, e, {"Manual", "1"});  // already on: no new bumpless take-over
  EXPECT_EQ(s.u_man, 3);
}

TEST(SimRun, OneLinePerTickInTheLogFormat) {
  const auto lines = Lines({"--ticks", "3", "--seed", "1"});
  ASSERT_EQ(lines.size(), 3u);
  // First tick: e = 0.1, u = K e + K e h / Ti = 0.2 + 0.01.
  EXPECT_EQ(lines[0], "0.000  0.00000  0.21000  0.00000  0.100  0.0000  0.00\n");
  EXPECT_EQ(lines[1].substr(0, 7), "0.100  ");
  EXPECT_EQ(lines[2].substr(0, 7), "0.200  ");
}

TEST(SimRun, SettlesAtTheReference) {
  const auto lines = Lines({"--ticks", "3000", "ref=2"});
  const auto last = Fields(lines.back());
  ASSERT_EQ(last.size(), 7u);
  EXPECT_NEAR(last[1], 2, 1e-5);
  EXPECT_NEAR(last[2], 2, 1e-5);
  EXPECT_EQ(last[4], 2);
}

TEST(SimRun, TimedSettingsAndReproducibleNoise) {
  const std::vector<std::string> args = {"--ticks", "200", "--seed", "7", "sigma=0.2", "ref=1",
                                         "--at",    "100",  "ref=3"};
  const auto a = Lines(args);
  EXPECT_EQ(a, Lines(args));
  EXPECT_EQ(Fields(a[99])[4], 1);
  EXPECT_EQ(Fields(a[100])[4], 3);

  auto other = args;
  other[3] = "8";
  EXPECT_NE(a, Lines(other));
}

}  // namespace
