// pidlab-sim --stepinfo and --analyse --rules: the figures of a recorded or
// simulated run, and the rule table on a recorded step test.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/SimAnalyse.h"
#include "app/SimStepInfo.h"
#include "tests/common/ScratchDir.h"

namespace pidlab {
namespace {

// The step test of the window's own end-to-end test (default process, a
// step of 1 after 300 ticks in automatic mode, 400 entries).
const std::string kWindowStepTest = PIDLAB_TEST_DATA "/window_steptest.txt";

size_t Count(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t p = text.find(what); p != std::string::npos; p = text.find(what, p + 1)) ++n;
  return n;
}

// The blocks of a --stepinfo output: lines that begin with "step ".
size_t Blocks(const std::string& out) {
  return Count("\n" + out, "\nstep ");
}

void ExpectNoNonFinite(const std::string& text) {
  for (const char* bad : {"nan", "inf", "NaN", "Inf"}) EXPECT_EQ(text.find(bad), std::string::npos) << text;
}

std::string Log(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& l : lines) text += l + "\n";
  return text;
}

TEST(SimStepInfo, ArgumentsAndTheirMessages) {
  struct Case {
    std::vector<std::string> args;
    std::string message;
  };
  const Case cases[] = {
      {{"--stepinfo"}, "--stepinfo needs a file or -"},
      {{"--stepinfo", "a", "--stepinfo", "b"}, "--stepinfo takes one file"},
      {{"--stepinfo", "log", "--band", "0"}, "--band must lie between 0 and 100 (%)"},
      {{"--stepinfo", "log", "--band", "x"}, "'x' is not a valid floating point value"},
      {{"--stepinfo", "log", "K=3"}, "'K=3' does not go with --stepinfo FILE"},
      {{"--ticks", "2000000", "--stepinfo", "-"}, "--stepinfo - keeps every tick: at most 1000000 ticks"},
      {{"--stepinfo", "-", "--tick", "5"}, "unknown argument '--tick'"},
  };
  for (const Case& c : cases) {
    const auto o = ParseStepInfoArguments(c.args);
    EXPECT_FALSE(o) << c.args[0];
    EXPECT_EQ(o.message, c.message);
  }
  const auto o = ParseStepInfoArguments({"--ticks", "50", "--stepinfo", "-", "--band", "5", "K=3"});
  ASSERT_TRUE(o) << o.message;
  EXPECT_EQ(o.value->file, "-");
  EXPECT_EQ(o.value->run.ticks, 50);
  EXPECT_EQ(o.value->run.settings.size(), 1u);
  EXPECT_DOUBLE_EQ(o.value->metrics.settling_band, 0.05);
}

TEST(SimStepInfo, TextsOfEveryKind) {
  const std::string two_steps = Log({
      "0.000  0.00000  0.00000  0.00000  0.000  0.0000  0.00",
      "0.100  0.00000  1.00000  0.00000  1.000  0.0000  0.00",
      "0.200  0.50000  1.00000  0.00000  1.000  0.0000  0.00",
      "0.300  1.00000  1.00000  0.00000  1.000  0.0000  0.00",
      "0.400  1.00000  0.00000  0.00000  0.000  0.0000  0.00",
      "0.500  0.00000  0.00000  0.00000  0.000  0.0000  0.00",
  });
  const std::string manual_step = Log({
      "0.000  0.00000  0.00000  0.00000  0.100  0.0000  0.00  0.0  0.0  0.0",
      "0.100  0.00000  2.00000  0.00000  0.100  0.0000  0.00  0.0  0.0  0.0",
      "0.200  0.50000  2.00000  0.00000  0.100  0.0000  0.00  0.0  0.0  0.0",
      "0.300  1.00000  2.00000  0.00000  0.100  0.0000  0.00  0.0  0.0  0.0",
      "0.400  1.00000  2.00000  0.00000  0.100  0.0000  0.00  0.0  0.0  0.0",
  });
  const std::string step_test_file = "0 0 0 \n0 0 1 \n0.1 0.5 1 \n0.2 1 1 \n0.3 1 1 \n";
  const std::string comma_step_test = "0 0 0 \n0 0 1 \n0,1 0,5 1 \n0,2 1 1 \n0,3 1 1 \n";
  const std::string mixed = "0 0 0 \n0 0 1 \n0,1 0,5 1 \n0.2 1 1 \n";
  const std::string flat = Log({"0 1 1 1 1 1 1", "0.1 1 1 1 1 1 1", "0.2 1 1 1 1 1 1"});
  struct Case {
    const char* name;
    std::string text;
    int exit_code;
    size_t blocks;
    std::string note;
  };
  const Case cases[] = {
      {"two reference steps", two_steps, 0, 2, ""},
      {"a step of u in manual mode", manual_step, 0, 1,
       "the reference never changes: the record is judged as a step test"},
      {"a step test file", step_test_file, 0, 1, ""},
      {"one from a comma desktop", comma_step_test, 0, 1, ""},
      {"points and commas", mixed, 2, 0,
       "line 4: '0.2' has a decimal point, but line 3 has a decimal comma ('0,1'); a file uses one"},
      {"nothing moves", flat, 1, 1, "the reference never changes: the record is judged as a step test"},
      {"a bad line", "0 1 2 3 4 5 6\n0 1\n", 2, 0, "line 2: 2 numbers; a data log line has 7 or 10"},
      {"an empty text", "", 2, 0, "the data log holds no lines with numbers"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const StepInfoOutcome r = StepInfoOfText(c.text, {});
    EXPECT_EQ(r.exit_code, c.exit_code);
    EXPECT_EQ(Blocks(r.out), c.blocks) << r.out;
    if (c.note.empty()) {
      EXPECT_TRUE(r.notes.empty());
    } else {
      ASSERT_EQ(r.notes.size(), 1u);
      EXPECT_EQ(r.notes[0], c.note);
    }
    ExpectNoNonFinite(r.out);
  }
  EXPECT_EQ(StepInfoOfText(comma_step_test, {}).out, StepInfoOfText(step_test_file, {}).out);
  // The first step of the two: 0 -> 1 reached in 0.2 s; the second ends with the record.
  const std::string first = StepInfoOfText(two_steps, {}).out;
  EXPECT_EQ(first.substr(0, first.find('\n')), "step 1 at t = 0.1 s: ref 0 -> 1");
  EXPECT_NE(first.find("  settling time +-2 %   0.2 s\n"), std::string::npos) << first;
  EXPECT_NE(first.find("step 2 at t = 0.4 s: ref 1 -> 0\n  window too short: 2 samples after the step\n"),
            std::string::npos)
      << first;
}

TEST(SimStepInfo, ARunIsJudgedAsItsLogWouldBe) {
  const std::vector<std::string> run_args = {"--ticks", "700", "--seed", "3", "AutoRef=1", "sigma=0.01"};
  std::vector<std::string> args = run_args;
  args.insert(args.end(), {"--stepinfo", "-"});
  const auto o = ParseStepInfoArguments(args);
  ASSERT_TRUE(o) << o.message;
  const StepInfoOutcome judged = RunStepInfo(*o.value);
  EXPECT_EQ(judged.exit_code, 0);
  EXPECT_EQ(Blocks(judged.out), 4u) << judged.out;

  std::string log;
  ASSERT_EQ(RunSimulation(*ParseSimArguments(run_args).value,
                          [&](std::string_view line) {
                            log += line;
                            return true;
                          }),
            "");
  ScratchDir dir;
  const auto from_file = ParseStepInfoArguments({"--stepinfo", dir.Write("run.log", log)});
  EXPECT_EQ(RunStepInfo(*from_file.value).out, judged.out);
}

TEST(SimStepInfo, ASmallStepShowsItsOvershoot) {
  // A reference step of 0.1 % of the level: its peak must read apart from the target.
  const auto o = ParseStepInfoArguments(
      {"--ticks", "600", "--seed", "1", "ref=1", "--at", "200", "ref=1.001", "--stepinfo", "-"});
  ASSERT_TRUE(o) << o.message;
  const StepInfoOutcome r = RunStepInfo(*o.value);
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_NE(r.out.find("step 1 at t = 20 s: ref 1 -> 1.001\n"), std::string::npos) << r.out;
  const size_t peak = r.out.find("  peak                  1.001");
  ASSERT_NE(peak, std::string::npos) << r.out;
  EXPECT_NE(r.out[peak + 29], ' ') << r.out;  // more digits than the target's 1.001
}

TEST(SimStepInfo, FilesThatCannotBeJudged) {
  ScratchDir dir;
  const StepInfoOutcome missing =
      RunStepInfo(*ParseStepInfoArguments({"--stepinfo", dir.Path("none")}).value);
  EXPECT_EQ(missing.exit_code, 2);
  ASSERT_EQ(missing.notes.size(), 1u);
  EXPECT_EQ(missing.notes[0], dir.Path("none") + ": The file could not be opened");
  const std::string bad_file = dir.Write("b", "1 2 x\n");
  const StepInfoOutcome bad = RunStepInfo(*ParseStepInfoArguments({"--stepinfo", bad_file}).value);
  EXPECT_EQ(bad.exit_code, 2);
  EXPECT_EQ(bad.notes.at(0), bad_file + ": 'x' is not a valid floating point value");
}

TEST(SimStepInfo, TheWindowsStepTestRecord) {
  const StepInfoOutcome r = RunStepInfo(*ParseStepInfoArguments({"--stepinfo", kWindowStepTest}).value);
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_NE(r.out.find("(step test: judged against the final value)"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("  overshoot             0.00 %\n"), std::string::npos) << r.out;
  ExpectNoNonFinite(r.out);
}

TEST(SimAnalyseRules, TheTableFollowsTheProposal) {
  const auto o = ParseAnalyseArguments({"--analyse", kWindowStepTest, "--rules"});
  ASSERT_TRUE(o) << o.message;
  EXPECT_TRUE(o.value->rules);
  const AnalyseOutcome r = RunAnalyse(*o.value);
  EXPECT_EQ(r.exit_code, 0);
  // Only warnings on stderr, each also a "warning:" line of the output: here
  // none, as the record's two lags, predicted as two, leave every row's Ms
  // below 2 (the box's one lag with its longer dead time put three above).
  EXPECT_TRUE(r.notes.empty());
  EXPECT_EQ(r.out.find("\nwarning: "), std::string::npos) << r.out;
  // The proposal as without --rules, the assumed line naming the model the
  // predictions run (the record's least-squares fit: two lags of 1 and 2 s
  // without dead time made it), then a blank line and the table.
  const AnalyseOutcome plain = RunAnalyse(*ParseAnalyseArguments({"--analyse", kWindowStepTest}).value);
  const size_t first = plain.out.find('\n');
  EXPECT_EQ(
      r.out.substr(0, r.out.find('\n')),
      plain.out.substr(0, first) +
          "; predicted on the least-squares SOPDT fit of the step-test record, k = 1, T1 = 2 s, T2 = 1 s, "
          "process dead time 0 s");
  const size_t own = r.out.find('\n');
  ASSERT_EQ(r.out.substr(own, plain.out.size() - first), plain.out.substr(first));
  const std::string table = r.out.substr(own + plain.out.size() - first);
  EXPECT_EQ(table.substr(0, 6), "\nrule ");
  // Blank, head, the window's rule and seven, the assumptions.
  EXPECT_EQ(Count(table, "\n"), 1 + 1 + 8 + 1u) << table;
  EXPECT_NE(table.find("\nPredicted on the least-squares SOPDT fit"), std::string::npos) << table;
  for (const char* rule : {"window rule", "Ziegler-Nichols", "CHR set-point", "CHR load", "Cohen-Coon",
                           "AMIGO", "SIMC PI", "lambda PI"}) {
    EXPECT_NE(table.find("\n" + std::string(rule) + " "), std::string::npos) << rule;
  }
  ExpectNoNonFinite(table);
  // The window's rule in the table is the proposal above it.
  EXPECT_NE(table.find("\nwindow rule      1.775   2.462   0.1659"), std::string::npos) << table;
  // A setting the prediction uses: N.
  const auto with_n = ParseAnalyseArguments({"--analyse", kWindowStepTest, "--rules", "N=100"});
  EXPECT_NE(RunAnalyse(*with_n.value).out, r.out);
}

}  // namespace
}  // namespace pidlab
