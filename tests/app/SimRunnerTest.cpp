// The headless runner: arguments, settings by name, and the lines it prints.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "app/SimRunner.h"
#include "engine/Board.h"
#include "engine/EngineStartup.h"
#include "engine/SampleTick.h"
#include "files/DataLog.h"
#include "files/ParameterFile.h"
#include "tests/common/ScratchDir.h"

using namespace pidlab;
namespace fs = std::filesystem;

namespace {

std::vector<std::string> Lines(const std::vector<std::string>& args) {
  auto options = ParseSimArguments(args);
  EXPECT_TRUE(options) << options.message;
  std::vector<std::string> lines;
  const std::string msg = RunSimulation(*options.value, [&](std::string_view l) {
    lines.emplace_back(l);
    return true;
  });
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
      {{"--params"}, "--params needs a file name"},
      {{"--params", ""}, "--params needs a file name"},
      {{"--params", "a.txt", "--params", "b.txt"}, "--params may be given once"},
      {{"--ticks", "2147483648"}, "--ticks must be at most 2147483647"},
      {{"--ticks", "99999999999999999999"}, "--ticks must be at most 2147483647"},
      {{"--ticks", "5", "--at", "5", "K=1"}, "--at 5 is not within the run of 5 ticks (0 to 4)"},
      {{"--at", "1000", "K=1"}, "--at 1000 is not within the run of 1000 ticks (0 to 999)"},
      {{std::string(1000, 'x')}, "unknown argument '" + std::string(256, 'x') + "...'"},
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
      {{"K", "abc"}, "K: 'abc' is not a valid floating point value"},
      {{"K", "1,5"}, "K: '1,5' is not a valid floating point value"},
      {{"quant", "8.5"}, "quant: '8.5' is not a valid integer value"},
      {{"Manual", "yes"}, "Manual: 'yes' is not a valid integer value"},
      {{"Simulation", "0"}, "Simulation is always on in pidlab-sim"},
      {{"AW_mode", "3"}, "AW_mode must be 0 to 2"},
      {{"AW_mode", "-1"}, "AW_mode must be 0 to 2"},
      {{"K", std::string(300, '7') + "x"},
       "K: '" + std::string(256, '7') + "...' is not a valid floating point value"},
  };
  for (const Case& c : cases) {
    ControllerState s;
    SimEntries e;
    EXPECT_EQ(ApplySimSetting(s, e, c.setting), c.message);
  }
  SimOptions o;
  o.timed.push_back({10, {"tua", "1"}});
  EXPECT_EQ(RunSimulation(o,
                          [](std::string_view) {
                            ADD_FAILURE() << "nothing may run";
                            return false;
                          }),
            "--at 10: unknown setting 'tua'");
}

// The settings of one command line, and of one --at, are one set: the same
// run whatever their order, the modes switched after the values they read,
// and a setting that does nothing or was capped named on the warning channel.
TEST(SimSettings, OneSetWhateverTheOrder) {
  const auto run = [](std::vector<std::string> args, std::vector<std::string>* warnings = nullptr) {
    auto options = ParseSimArguments(args);
    EXPECT_TRUE(options) << options.message;
    std::vector<std::string> lines;
    EXPECT_EQ(RunSimulation(
                  *options.value,
                  [&](std::string_view l) {
                    lines.emplace_back(l);
                    return true;
                  },
                  [&](std::string_view w) {
                    if (warnings) warnings->emplace_back(w);
                  }),
              "");
    return lines;
  };
  const std::vector<std::string> orders[][2] = {
      {{"AutoRef=1", "ref_per=40", "ref_high=4"}, {"ref_high=4", "ref_per=40", "AutoRef=1"}},
      {{"u_man=3", "Manual=1"}, {"Manual=1", "u_man=3"}},
      {{"tau=3", "h=0.05", "To=0.01"}, {"To=0.01", "h=0.05", "tau=3"}},
  };
  for (const auto& pair : orders) {
    std::vector<std::string> a = {"--ticks", "900", "--seed", "4"}, b = a;
    a.insert(a.end(), pair[0].begin(), pair[0].end());
    b.insert(b.end(), pair[1].begin(), pair[1].end());
    EXPECT_EQ(run(a), run(b)) << pair[0][0];
    // And as one --at.
    std::vector<std::string> at_a = {"--ticks", "900", "--seed", "4"}, at_b = at_a;
    for (const std::string& x : pair[0]) at_a.insert(at_a.end(), {"--at", "5", x});
    for (const std::string& x : pair[1]) at_b.insert(at_b.end(), {"--at", "5", x});
    EXPECT_EQ(run(at_a), run(at_b)) << pair[0][0];
  }
  // What the orders above mean: a wave of 40 s up to 4 V, and u held at 3 V.
  const auto wave = run({"--ticks", "900", "--seed", "4", "AutoRef=1", "ref_per=40", "ref_high=4"});
  EXPECT_EQ(Fields(wave[250])[4], 4);  // t = 25 s: the high half of a 40 s period
  EXPECT_EQ(Fields(wave[450])[4], 1);  // t = 45 s: low again
  EXPECT_EQ(Fields(run({"--ticks", "3", "u_man=3", "Manual=1"})[2])[2], 3);

  std::vector<std::string> warnings;
  run({"--ticks", "2", "h=0.01", "tau=1500", "Tu=5", "To=0.001", "--at", "1", "u_man=2"}, &warnings);
  EXPECT_EQ(warnings, (std::vector<std::string>{
                          "tau=1500 is not used as given: 1000 is in force",
                          "Tu has no effect in simulation: it filters the output to the board",
                          "To=0.001 is not used as given: 0.01 is in force",
                          "--at 1: u_man has no effect outside manual mode (Manual=1)",
                      }));
}

TEST(SimSettings, GoThroughTheSettingRules) {
  ControllerState s;
  SimEntries e;
  s.I_state = 1;
  for (SimSetting set : std::vector<SimSetting>{{"K", "4"},
                                                {"Ti", "0"},
                                                {"N", "0"},
                                                {"quant", "2"},
                                                {"u_man", "3"},
                                                {"Tnum", "1"},
                                                {"Tref", "2"},
                                                {"ref_per", "45.9"},
                                                {"AutoRef", "1"},
                                                {"Integration", "0"}}) {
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
  const std::vector<std::string> args = {"--ticks", "200",  "--seed", "7",    "sigma=0.2",
                                         "ref=1",   "--at", "100",    "ref=3"};
  const auto a = Lines(args);
  EXPECT_EQ(a, Lines(args));
  EXPECT_EQ(Fields(a[99])[4], 1);
  EXPECT_EQ(Fields(a[100])[4], 3);

  auto other = args;
  other[3] = "8";
  EXPECT_NE(a, Lines(other));
}

// As in the window, the square wave's levels and period are fields that
// AutoRef reads when it is switched on; a running square wave keeps its own.
TEST(SimRun, SquareWaveSettingsActWhenAutoRefIsSwitchedOn) {
  const std::vector<std::string> base = {"--ticks", "60", "--seed", "2", "AutoRef=1"};
  auto changed = base;
  for (const char* a : {"--at", "10", "ref_low=0.25", "--at", "10", "ref_high=4", "--at", "10", "ref_per=2"})
    changed.push_back(a);
  const auto running = Lines(base);
  EXPECT_EQ(Lines(changed), running);

  for (const char* a : {"--at", "30", "AutoRef=0", "--at", "30", "AutoRef=1"}) changed.push_back(a);
  const auto retaken = Lines(changed);
  EXPECT_EQ(std::vector(retaken.begin(), retaken.begin() + 30),
            std::vector(running.begin(), running.begin() + 30));
  EXPECT_EQ(Fields(running[35])[4], 1);     // the start levels, 1 to 3 V over 30 s
  EXPECT_EQ(Fields(retaken[35])[4], 4);     // t 3.5: high, new period of 2 s
  EXPECT_EQ(Fields(retaken[45])[4], 0.25);  // t 4.5: low
}

class SimParams : public ::testing::Test {
 protected:
  std::string Write(const std::string& content) { return scratch.Write("pars.txt", content); }
  ScratchDir scratch;
  const fs::path& dir = scratch.Dir();
};

TEST_F(SimParams, TheFileComesBeforeTheSettingsAndSimulationStaysOn) {
  const std::string file = Write("K 5\nTi 3\ntau 0.25\nsigma 0.1\nSimulation 0\n");
  const auto expected = Lines({"--ticks", "100", "--seed", "3", "K=1.5", "Ti=3", "tau=0.25", "sigma=0.1"});
  EXPECT_EQ(Lines({"--ticks", "100", "--seed", "3", "--params", file, "K=1.5"}), expected);
  // The same set saved on a desktop with the decimal comma.
  const std::string comma = scratch.Write("comma.txt", "K 5\nTi 3\ntau 0,25\nsigma 0,1\nSimulation 0\n");
  EXPECT_EQ(Lines({"--ticks", "100", "--seed", "3", "--params", comma, "K=1.5"}), expected);
}

TEST_F(SimParams, AutoRefSwitchedOnLaterTakesTheLoadedSquareWave) {
  const std::string file = Write("ref_low 0.5 ref_high 2 ref_per 4");
  const auto lines = Lines({"--ticks", "50", "--params", file, "AutoRef=1"});
  EXPECT_EQ(Fields(lines[0])[4], 0.5);   // t 0: low
  EXPECT_EQ(Fields(lines[25])[4], 2);    // t 2.5: high, half a period of 4 s
  EXPECT_EQ(Fields(lines[45])[4], 0.5);  // t 4.5: low again
}

TEST_F(SimParams, FailuresAreReportedAndNothingRuns) {
  struct Case {
    std::string path;
    std::string message;
  } const cases[] = {
      {(dir / "missing.txt").string(), (dir / "missing.txt").string() + ": The file could not be opened"},
      {Write("K 2 Manual x K 3"),
       (dir / "pars.txt").string() + ", key Manual: 'x' is not a valid integer value"},
      {scratch.Write("mixed.txt", "K 2,5\nTi 0.5\n"),
       (dir / "mixed.txt").string() +
           ": line 2: '0.5' has a decimal point, but line 1 has a decimal comma ('2,5'); a file uses one"},
  };
  for (const Case& c : cases) {
    auto o = ParseSimArguments({"--params", c.path});
    ASSERT_TRUE(o) << o.message;
    EXPECT_EQ(RunSimulation(*o.value,
                            [](std::string_view) {
                              ADD_FAILURE() << "nothing may run";
                              return false;
                            }),
              c.message);
  }
}

// The window loads the same file after its start-up, logs to a file and runs
// the same ticks: the runner must print exactly that file.
TEST_F(SimParams, LinesAreTheWindowsLogByteForByte) {
  const std::string file = Write(
      "K 1.2\nTi 2.5\nTd 0.3\nN 8\nh 0.05\nTo 0.2\nk2 0\nkr 0.1\nTy 0.02\nkm 1.5\nT1 0\nT2 1.5\n"
      "tau 0.33\nsigma 0.05\nref_low 0.5\nref_high 2\nref_per 4\nSimulation 1\nManual 0\nAutoRef 1\n"
      "t_scale 5\n");
  constexpr int kTicks = 400;
  std::string printed;
  for (const std::string& l : Lines({"--ticks", std::to_string(kTicks), "--seed", "11", "--params", file}))
    printed += l;

  auto s = std::make_unique<ControllerState>();
  NoBoard board;
  StartEngine(*s, board, 11u);
  const SwitchesBefore before = SwitchesOf(*s);
  ASSERT_TRUE(LoadParameterFile(*s, file, '.'));
  ApplyLoadedSwitches(*s, before);
  std::unique_ptr<DataLogFile> log;
  const std::string log_path = (dir / "log.txt").string();
  ASSERT_TRUE(StartLog(*s, log, log_path, LogLayout::TwoInputs));
  struct WindowHooks final : TickHooks {
    void WriteLogLine(ControllerState& state, const TickValues&) override {
      ok = pidlab::WriteLogLine(state) && ok;
    }
    bool ok = true;
  } hooks;
  for (int k = 0; k < kTicks; ++k) SampleTick(*s, board, hooks);
  EXPECT_TRUE(hooks.ok);
  EXPECT_EQ(StopLog(*s, log), kLoggingFinishedText);

  std::ifstream in(log_path, std::ios::binary);
  const std::string logged{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  ASSERT_EQ(std::count(logged.begin(), logged.end(), '\n'), kTicks);
  EXPECT_EQ(logged, printed);
}

// Long runs that change the dead time while the loop runs: past the line's
// start length, cut and grown again, h changed under a fixed tau, and the
// longest line loaded from a file. The line count and FNV-1a hash of the
// output are pinned from the line that ages as a whole (a dead time that
// grows reads the inputs of that long ago); until the first lengthening they
// printed what the line that shifted only its reach printed.
TEST_F(SimParams, DeadTimeChangesPrintThePinnedLines) {
  const std::string file = Write(
      "K 0.1\nTi 30\nTd 0\nh 0.001\ntau 250\nsigma 0.1\nref_low 0.5\nref_high 2\nref_per 7\nAutoRef 1\n");
  struct Case {
    const char* what;
    const char* args;  // FILE: the parameter file
    size_t lines;
    uint64_t fnv1a;
  } const cases[] = {
      {"tau grown, cut and grown again at h = 10 ms",
       "--ticks 40000 --seed 3 h=0.01 K=0.3 Ti=15 Td=0 sigma=0.02 AutoRef=1 ref_low=1 ref_high=2 ref_per=40 "
       "tau=0.37 --at 4000 tau=2.55 --at 9000 tau=0.04 --at 10000 tau=130.005 --at 24000 tau=1.234 "
       "--at 26000 tau=0 --at 28000 tau=60.5 --at 35000 tau=0.015",
       40000, 0x29c02980982b5c8e},
      {"h changed under tau = 0.8 s, then tau",
       "--ticks 60000 --seed 11 h=0.01 tau=0.8 K=0.8 Ti=3 Td=0.2 sigma=0.05 AutoRef=1 ref_per=10 "
       "--at 8000 h=0.002 --at 16000 h=0.05 --at 20000 h=0.0004 --at 35000 h=0.013 --at 42000 tau=3.3 "
       "--at 47000 h=0.001 --at 55000 h=0.1",
       60000, 0x82a6486a33015da2},
      {"the longest line from a parameter file, cut back and reached again",
       "--ticks 120000 --seed 5 --params FILE --at 101000 tau=0.25 --at 104000 tau=300 --at 110000 h=0.004 "
       "--at 115000 tau=7.77",
       120000, 0x9cbc96713ba41221},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args;
    std::istringstream words(c.args);
    for (std::string w; words >> w;) args.push_back(w == "FILE" ? file : w);
    const std::vector<std::string> lines = Lines(args);
    uint64_t hash = 0xcbf29ce484222325u;
    for (const std::string& line : lines) {
      for (unsigned char b : line) hash = (hash ^ b) * 0x100000001b3u;
    }
    EXPECT_EQ(lines.size(), c.lines) << c.what;
    EXPECT_EQ(hash, c.fnv1a) << c.what;
  }
}

}  // namespace
