// pidlab-sim --analyse: arguments, settings by name, and what a teacher's
// batch run prints for good and for degenerate records.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/SimAnalyse.h"
#include "engine/NumberText.h"
#include "tests/common/ScratchDir.h"
#include "tuning/StepTestFile.h"

namespace pidlab {
namespace {

namespace fs = std::filesystem;

class SimAnalyseTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Gain 2, time constant 2 s, dead time 1 s, sampled at 0.1 s after a step of 1 at t = 0.
    std::string text = "0 0 0 \n";
    for (int i = 1; i < 400; ++i) {
      const double t = 0.1 * (i - 1);
      const double y = t <= 1 ? 0 : 2 * (1 - std::exp(-(t - 1) / 2));
      text += FormatReal(t, '.') + " " + FormatReal(y, '.') + " 1 \n";
    }
    record_ = Write("record.txt", text);
  }
  std::string Write(const char* name, const std::string& text) const { return scratch_.Write(name, text); }

  AnalyseOutcome Run(std::vector<std::string> args) const {
    auto options = ParseAnalyseArguments(args);
    EXPECT_TRUE(options) << options.message;
    return RunAnalyse(*options.value);
  }

  // The value printed after "name=".
  static double Printed(const std::string& out, const std::string& name) {
    const size_t at = out.find("\n" + name + "=");
    if (at == std::string::npos) return NAN;
    const size_t begin = at + name.size() + 2;
    return ParseReal(out.substr(begin, out.find('\n', begin) - begin), '.').value.value_or(NAN);
  }

  ScratchDir scratch_;
  std::string record_;
};

TEST_F(SimAnalyseTest, PrintsTheBoxLinesAndTheProposal) {
  const AnalyseOutcome r = Run({"--analyse", record_});
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_TRUE(r.notes.empty());
  // What the model depends on beside the file, then the box lines.
  EXPECT_EQ(r.out.substr(0, r.out.find("K=")),
            "assumed: h = 0.1 s (the record's spacing), N = 10, c_h = 1, lev1 = 0.3, lev2 = "
            "0.8\nk0=2\nL=1.055\nT=1.996\nT63=2.867\n");
  // The tuning rule, mode 0, c_K 0.4, sig 0.5, a_load 0, on k0 2, L 1.05489, T 1.99559.
  EXPECT_NEAR(Printed(r.out, "K"), 0.627061057, 1e-8);
  EXPECT_NEAR(Printed(r.out, "Ti"), 2.180961763, 1e-8);
  EXPECT_NEAR(Printed(r.out, "Td"), 0.202361463, 1e-8);
}

TEST_F(SimAnalyseTest, RulesPrintTheTableWithRobustnessAndTheAssumptions) {
  const AnalyseOutcome r = Run({"--analyse", record_, "--rules", "h=0.1", "N=8"});
  EXPECT_EQ(r.exit_code, 0);
  const size_t table = r.out.find("\nrule ");
  ASSERT_NE(table, std::string::npos) << r.out;
  const std::string head = r.out.substr(table + 1, r.out.find('\n', table + 1) - table - 1);
  for (const char* name : {"IAE load [V·s]", "Ms", "GM", "PM [°]"})
    EXPECT_NE(head.find(name), std::string::npos);
  // The window's rule and the seven classic ones, each with its three robustness figures.
  const size_t rows_begin = table + 1 + head.size() + 1;
  const size_t assumptions = r.out.find("\nPredicted on the least-squares ") + 1;
  ASSERT_NE(assumptions, std::string::npos);
  EXPECT_EQ(std::count(r.out.begin() + static_cast<long>(rows_begin),
                       r.out.begin() + static_cast<long>(assumptions), '\n'),
            8);
  EXPECT_NE(r.out.find("h = 0.1 s, N = 8;", assumptions), std::string::npos);
  EXPECT_EQ(r.out.back(), '\n');
  EXPECT_EQ(r.out.find("nan"), std::string::npos);
}

// h = 1 s on a lag of 0.5 s and a dead time of 0.3 s: the record holds the
// response in a sample or two. The rows that are fragile or unstable on the
// model (here all: the box's k0 is 0.75 and every rule acts a sample late)
// read "uncertain", and a warning names them on stdout and stderr.
TEST_F(SimAnalyseTest, ACoarseRecordShowsFragileRowsAsUncertain) {
  std::string text = "0 0 0 \n";
  for (int i = 1; i < 30; ++i) {
    const double t = i - 1;
    text +=
        FormatReal(t, '.') + " " + FormatReal(t <= 0.3 ? 0 : 1 - std::exp(-(t - 0.3) / 0.5), '.') + " 1 \n";
  }
  const AnalyseOutcome r = Run({"--analyse", Write("coarse.txt", text), "--rules"});
  EXPECT_EQ(r.exit_code, 0);
  const size_t cc = r.out.find("\nCohen-Coon ");
  ASSERT_NE(cc, std::string::npos) << r.out;
  EXPECT_NE(r.out.substr(cc, r.out.find('\n', cc + 1) - cc).find("  uncertain  "), std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("\nwarning: stability uncertain, shown as \"uncertain\": "), std::string::npos)
      << r.out;
  EXPECT_TRUE(std::any_of(r.notes.begin(), r.notes.end(), [](const std::string& n) {
    return n.find("warning: stability uncertain") != std::string::npos;
  }));
  EXPECT_EQ(r.out.find("unstable  "), std::string::npos) << r.out;  // no cell reads unstable
}

TEST_F(SimAnalyseTest, SettingsReachTheAnalysisAndTheRule) {
  const AnalyseOutcome base = Run({"--analyse", record_});
  const AnalyseOutcome other_c_h = Run({"--analyse", record_, "h=0.1", "c_h=2"});
  EXPECT_NE(other_c_h.out.find("\nL=1.155\n"), std::string::npos) << other_c_h.out;  // + (2 - 1) * 0.1
  EXPECT_EQ(other_c_h.out.rfind("assumed: h = 0.1 s (given), N = 10, c_h = 2, lev1 = 0.3, lev2 = 0.8\n", 0),
            0u)
      << other_c_h.out;

  const AnalyseOutcome auto_a = Run({"auto_a_load=1", "--analyse", record_});
  EXPECT_NEAR(Printed(auto_a.out, "Ti"), 2.035771665, 1e-8);
  EXPECT_EQ(Printed(auto_a.out, "K"), Printed(base.out, "K"));

  const AnalyseOutcome mode1 = Run({"--analyse", record_, "Kc_appr_mode=1", "c_K=0.5", "a_d=0", "sig=0"});
  EXPECT_GT(Printed(mode1.out, "K"), Printed(base.out, "K"));
  EXPECT_NEAR(Printed(mode1.out, "Ti"), 1.05489007 + 1.99558900, 1e-7);  // sig 0: L + T
  EXPECT_EQ(Printed(mode1.out, "Td"), 0);

  // Levels change T and L, never k0; the step's sign orients the search.
  const AnalyseOutcome levels = Run({"--analyse", record_, "lev1=0.2", "lev2=0.9"});
  EXPECT_NE(levels.out.find("lev1 = 0.2, lev2 = 0.9\nk0=2\n"), std::string::npos) << levels.out;
  EXPECT_EQ(levels.exit_code, 0);
  const AnalyseOutcome down = Run({"--analyse", record_, "step=-1"});
  EXPECT_EQ(down.exit_code, 1);
  EXPECT_EQ(down.out, "");
}

TEST_F(SimAnalyseTest, DegenerateRecordsAndFilesFailClearly) {
  struct Case {
    const char* what;
    std::vector<std::string> args;
    int exit_code;
    std::string note;  // after "<file>: "
    std::string out;
  } const cases[] = {
      {"two entries",
       {"--analyse", Write("short.txt", "0 0 0\n0.1 1 1\n")},
       1,
       "Too few entries: 3 needed",
       ""},
      {"empty file", {"--analyse", Write("empty.txt", "")}, 1, "the file holds no step-test samples", ""},
      {"no whole entry",
       {"--analyse", Write("two.txt", "0 1\n")},
       1,
       "the file holds no step-test samples",
       ""},
      {"equal levels", {"--analyse", record_, "lev1=0.5", "lev2=0.5"}, 1, "lev1 and lev2 must differ", ""},
      {"level of 1", {"--analyse", record_, "lev2=1"}, 1, "lev2 must be above 0 and below 1", ""},
      {"step 0", {"--analyse", record_, "step=0"}, 1, "step is 0: no direction", ""},
      {"loop gain 0",
       {"--analyse", record_, "c_K=0"},
       1,
       "Loop gain is 0: check c_K",
       "assumed: h = 0.1 s (the record's spacing), N = 10, c_h = 1, lev1 = 0.3, lev2 = "
       "0.8\nk0=2\nL=1.055\nT=1.996\nT63=2.867\n"},
      {"missing file", {"--analyse", scratch_.Path("none.txt")}, 2, "The file could not be opened", ""},
      {"bad number",
       {"--analyse", Write("bad.txt", "0 0 0\n1 x 1\n")},
       2,
       "'x' is not a valid floating point value",
       ""},
      {"points and commas",
       {"--analyse", Write("mixed.txt", "0 0.5 0\n1 1,5 1\n")},
       2,
       "line 2: '1,5' has a decimal comma, but line 1 has a decimal point ('0.5'); a file uses one",
       ""},
      {"samples before the step, then no model",
       {"--analyse", Write("before.txt", "0 0 0\n0.1 0 0\n0.2 0 0\n0.3 1 1\n")},
       1,
       "Too few entries: 3 needed (step found at t = 0.3 s; 2 samples before it ignored)",
       ""},
      {"h= that is not the record's spacing",
       {"--analyse", record_, "h=0.3"},
       2,
       "h=0.3 is not the record's spacing, 0.1 s; leave h out to analyse with the spacing",
       ""},
      {"times that run back",
       {"--analyse", Write("back.txt", "0 0 0\n0.1 0 1\n0.2 0.1 1\n0.1 0.2 1\n")},
       2,
       "not a step-test record: line 4: t = 0.1 after 0.2, where the times must run on by a steady spacing. "
       "A step-test record holds one entry a line, t y u, the times a steady spacing apart.",
       ""},
      {"a running loop to the end",
       {"--analyse", Write("loop.txt", "0 0 0.5\n0.1 0 0.7\n0.2 0.1 0.6\n0.3 0.2 0.9\n0.4 0.3 0.8\n")},
       1,
       "u does not hold still: no model (step found at t = 0.4 s; 3 samples before it ignored)",
       ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const AnalyseOutcome r = Run(c.args);
    EXPECT_EQ(r.exit_code, c.exit_code);
    ASSERT_EQ(r.notes.size(), 1u);
    EXPECT_EQ(r.notes[0], c.args[1] + ": " + c.note);
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.out.find("nan"), std::string::npos);
  }
}

// A record's own spacing is its h: the figures are those of the analysis with
// that h given, and the assumed line says where h came from. A data log is
// analysed by its t, y and u columns, and the output says so.
TEST_F(SimAnalyseTest, TheRecordsSpacingIsItsHAndADataLogIsReadByItsColumns) {
  // Gain 2, time constant 2 s, dead time 1 s, sampled at 0.02 s after a step of 1 at t = 0.
  std::string fine = "0 0 0 \n", log;
  for (int i = 1; i < 2000; ++i) {
    const double t = 0.02 * (i - 1);
    const double y = t <= 1 ? 0 : 2 * (1 - std::exp(-(t - 1) / 2));
    fine += FormatReal(t, '.') + " " + FormatReal(y, '.') + " 1 \n";
    log += FormatReal(t, '.') + " " + FormatReal(y, '.') + (i == 1 ? " 0" : " 1") + " 0 1 0 0\n";
  }
  const std::string path = Write("fine.txt", fine);
  const AnalyseOutcome own = Run({"--analyse", path});
  const AnalyseOutcome given = Run({"--analyse", path, "h=0.02"});
  EXPECT_EQ(own.exit_code, 0);
  EXPECT_EQ(own.out.rfind("assumed: h = 0.02 s (the record's spacing), ", 0), 0u) << own.out;
  EXPECT_EQ(given.out.rfind("assumed: h = 0.02 s (given), ", 0), 0u) << given.out;
  EXPECT_EQ(Printed(own.out, "K"), Printed(given.out, "K"));
  EXPECT_EQ(Printed(own.out, "L"), Printed(given.out, "L"));

  const AnalyseOutcome from_log = Run({"--analyse", Write("log.txt", log)});
  EXPECT_EQ(from_log.exit_code, 0) << (from_log.notes.empty() ? "" : from_log.notes[0]);
  EXPECT_NE(from_log.out.find("\nread as a data log of 7 columns: its t, y and u columns taken\n"),
            std::string::npos)
      << from_log.out;
  EXPECT_NEAR(Printed(from_log.out, "k0"), 2, 0.01);
}

TEST_F(SimAnalyseTest, LongFilesAreAnalysedWithANote) {
  std::string text;
  for (int i = 0; i < 10005; ++i) {
    const double y = std::clamp((i - 50) / 10.0, 0.0, 1.0);  // a ramp from t = 50 s to 60 s
    text += std::to_string(i) + " " + FormatReal(y, '.') + (i < 40 ? " 0\n" : " 1\n");
  }
  const std::string path = Write("long.txt", text);
  const AnalyseOutcome r = Run({"--analyse", path});
  EXPECT_EQ(r.exit_code, 0);
  ASSERT_EQ(r.notes.size(), 1u);
  EXPECT_EQ(r.notes[0], path + ": " + kStepTestLeftOutMessage);
  // u steps at entry 40: the 39 entries before the last one before it are not dead time.
  EXPECT_NE(r.out.find("\nstep found at t = 40 s; 39 samples before it ignored\nk0=1\n"), std::string::npos)
      << r.out;
}

TEST_F(SimAnalyseTest, FilesFromACommaDesktopAndWithSamplesBeforeTheStep) {
  // The record of SetUp as a desktop with the decimal comma saves it.
  std::string comma = scratch_.Read(record_);
  std::replace(comma.begin(), comma.end(), '.', ',');
  const AnalyseOutcome point_run = Run({"--analyse", record_});
  const AnalyseOutcome comma_run = Run({"--analyse", Write("comma.txt", comma)});
  EXPECT_EQ(comma_run.exit_code, 0);
  EXPECT_EQ(comma_run.out, point_run.out);

  // Gain 2, dead time 1 s, time constant 5 s, with 20 samples at u = 0 before the step at t = 2 s.
  std::string text;
  for (int i = 0; i < 420; ++i) {
    const double t = 0.1 * i;
    const double y = t <= 3 ? 0 : 2 * (1 - std::exp(-(t - 3) / 5));
    text += FormatReal(t, ',') + " " + FormatReal(y, ',') + (i < 20 ? " 0 \n" : " 1 \n");
  }
  const AnalyseOutcome r = Run({"--analyse", Write("before.txt", text)});
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_NE(r.out.find("\nstep found at t = 2 s; 19 samples before it ignored\nk0=2\n"), std::string::npos)
      << r.out;
  EXPECT_NEAR(Printed(r.out, "L"), 1.1, 0.1);  // 1 s and the c_h h = 0.1 s the method adds, not 3
}

TEST(SimAnalyseArguments, BadArgumentsAndSettings) {
  struct ArgCase {
    std::vector<std::string> args;
    std::string message;
  } const arg_cases[] = {
      {{"--analyse"}, "--analyse needs a file"},
      {{"--analyse", "a", "--analyse", "b"}, "--analyse takes one file"},
      {{"--analyse", "a", "--ticks", "5"}, "'--ticks' does not go with --analyse"},
      {{"--analyse", "a", "lev1"}, "unknown argument 'lev1'"},
  };
  for (const ArgCase& c : arg_cases) {
    auto o = ParseAnalyseArguments(c.args);
    EXPECT_FALSE(o);
    EXPECT_EQ(o.message, c.message);
  }

  struct SettingCase {
    SimSetting setting;
    std::string message;
  } const setting_cases[] = {
      {{"K", "1"}, "unknown setting 'K'"},
      {{"lev1", "0,3"}, "'0,3' is not a valid floating point value"},
      {{"h", ""}, "'' is not a valid floating point value"},
      {{"Kc_appr_mode", "3"}, "Kc_appr_mode must be 0, 1 or 2"},
      {{"Kc_appr_mode", "1.0"}, "'1.0' is not a valid integer value"},
      {{"auto_a_load", "yes"}, "'yes' is not a valid integer value"},
  };
  for (const SettingCase& c : setting_cases) {
    ControllerState s;
    AnalyseFields f;
    EXPECT_EQ(ApplyAnalyseSetting(s, f, c.setting), c.message);
  }
  // A bad setting stops the run before the file is read.
  const AnalyseOutcome r = RunAnalyse({"no-such-file", {{"sig", "x"}}, false});
  EXPECT_EQ(r.exit_code, 2);
  ASSERT_EQ(r.notes.size(), 1u);
  EXPECT_EQ(r.notes[0], "'x' is not a valid floating point value");
  EXPECT_TRUE(WantsAnalyse({"c_K=1", "--analyse", "f"}));
  EXPECT_FALSE(WantsAnalyse({"--ticks", "5"}));
}

}  // namespace
}  // namespace pidlab
