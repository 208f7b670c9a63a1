// pidlab-sim --report: a class's files on one page, whatever the files hold.
#include <gtest/gtest.h>

#include <algorithm>
#include <regex>
#include <string>
#include <vector>

#include "app/SimReport.h"
#include "app/SimReportHtml.h"
#include "app/SimRunner.h"
#include "tests/common/ScratchDir.h"

namespace pidlab {
namespace {

// Parses the arguments, runs the whole simulation and joins every printed line, each of which
// already ends in its own newline; a parse or run failure is only recorded as a test failure, so
// the caller still gets whatever text was produced.
std::string LogOf(const std::vector<std::string>& args) {
  const Parsed<SimOptions> options = ParseSimArguments(args);
  EXPECT_TRUE(options) << options.message;
  std::string text;
  EXPECT_EQ(RunSimulation(*options.value,
                          [&](std::string_view l) {
                            text += l;
                            return true;
                          }),
            "");
  return text;
}

// The log's t y_f u as a step-test record, from the sample before the step.
std::string StepRecordOf(const std::string& log) {
  // Each log line is split on its two-space separators and only the first three fields are kept,
  // rewritten with single spaces and a trailing space: "0.000  0.00000  0.21000  ..." becomes
  // "0.000 0.00000 0.21000 \n". This relies on every field being followed by exactly two spaces
  // and every line ending in '\n'.
  std::string out;
  size_t pos = 0;
  while (pos < log.size()) {
    const size_t end = log.find('\n', pos);
    std::vector<std::string> f;
    size_t a = pos;
    while (f.size() < 3) {
      const size_t b = log.find("  ", a);
      f.push_back(log.substr(a, b - a));
      a = b + 2;
    }
    out += f[0] + " " + f[1] + " " + f[2] + " \n";
    pos = end + 1;
  }
  return out;
}

// Gives the decimal-comma twin of a text made of numbers. The report must read it exactly as it
// reads the original.
std::string WithCommas(std::string text) {
  std::replace(text.begin(), text.end(), '.', ',');
  return text;
}

size_t Count(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t pos = text.find(what); pos != std::string::npos; pos = text.find(what, pos + 1)) ++n;
  return n;
}

// Six files: a square-wave loop log, a manual-step log, its step-test record, the comma twins of
// the loop log and the record, and one file with no data. That last file gives a table row and a
// note but no figure, hence six rows and five figures.
TEST(SimReport, ClassOfSixFilesGivesSixRowsAndFiveFigures) {
  ScratchDir dir;
  const std::string loop =
      LogOf({"--ticks", "900", "--seed", "1", "sigma=0.02", "h=0.1", "km=1.5", "T1=3", "T2=1", "tau=0.8",
             "K=0.8", "Ti=3", "Td=0", "ref_low=1", "ref_high=2", "ref_per=30", "AutoRef=1"});
  // The manual step from rest at t = 2 s: the record the step test keeps.
  const std::string step = LogOf({"--ticks", "400", "h=0.1", "sigma=0", "km=2", "T1=3", "T2=0.5", "tau=1",
                                  "Manual=1", "u_man=0", "--at", "20", "u_man=1"});
  // With h = 0.1 the step at tick 20 happens at t = 2 s. Starting at the line for t = 1.900 keeps
  // the one sample before the step, from the line after the newline onwards.
  const std::string record = StepRecordOf(step.substr(step.find("\n1.900") + 1));
  const std::vector<std::string> files{
      dir.Write("anna.log", loop),  dir.Write("bob <b>&co.log", WithCommas(loop)),
      dir.Write("carl.st", record), dir.Write("dora.st", WithCommas(record)),
      dir.Write("emil.log", step),  dir.Write("fred.txt", "<script>alert(1)</script> 1 2\n"),
  };
  const ReportOutcome out = RunReport({files, false});
  const std::string& page = out.out;
  EXPECT_EQ(out.exit_code, 0);
  EXPECT_EQ(Count(page, "<tr><td>"), 6u);
  EXPECT_EQ(Count(page, "<svg"), 5u);
  EXPECT_EQ(Count(page, "<figure"), 5u);
  ASSERT_EQ(out.notes.size(), 1u);
  EXPECT_NE(out.notes[0].find("fred.txt"), std::string::npos);

  // A file name and a quoted token are text, never markup.
  EXPECT_EQ(page.find("<b>"), std::string::npos);
  EXPECT_EQ(page.find("<script"), std::string::npos);
  EXPECT_NE(page.find("bob &lt;b&gt;&amp;co.log"), std::string::npos);
  EXPECT_NE(page.find("&lt;script&gt;alert(1)&lt;/script&gt;"), std::string::npos);
  // Checks that no NaN or infinity in any letter case reached the page as a whole word.
  EXPECT_FALSE(std::regex_search(page, std::regex("\\b(nan|inf)\\b", std::regex::icase)));

  // The comma file reads as its point twin; every reference step is judged.
  std::vector<ReportRow> rows;
  for (const std::string& f : files) rows.push_back(ReportRowOfFile(f));
  EXPECT_EQ(rows[0].kind, "data log");
  EXPECT_EQ(rows[0].results, rows[1].results);
  EXPECT_EQ(rows[2].results, rows[3].results);
  // With h = 0.1, ref_per = 30 means a 300-tick period whose level flips every 15 s. A 900-tick
  // (90 s) run therefore holds five reference steps, each judged on its own "step " line.
  EXPECT_EQ(std::count_if(rows[0].results.begin(), rows[0].results.end(),
                          [](const std::string& l) { return l.rfind("step ", 0) == 0; }),
            5);
  EXPECT_TRUE(std::regex_search(rows[0].results[1],
                                std::regex("^step 1 at t = 15\\.1 s, ref 1 → 2 V: overshoot "
                                           "[0-9]+\\.[0-9]{2} %, settling time [^,]+, IAE [0-9.]+ V s$")))
      << rows[0].results[1];

  // The step-test record gives back the simulator's settings.
  EXPECT_EQ(rows[2].kind, "step-test record");
  std::string cell;
  for (const std::string& l : rows[2].results) cell += l + "\n";
  // The fit may print a round value or one with a few extra digits on either side of the simulated
  // km = 2, T1 = 3, T2 = 0.5 and tau = 1.
  EXPECT_TRUE(std::regex_search(cell, std::regex("\nk = (2|2\\.00[0-9]*|1\\.99[0-9]*) ± "))) << cell;
  EXPECT_TRUE(std::regex_search(cell, std::regex("\nT1 = (3|3\\.0[0-9]*|2\\.9[0-9]*) ± "))) << cell;
  EXPECT_TRUE(std::regex_search(cell, std::regex("\nT2 = 0\\.(5|50[0-9]*|49[0-9]*) ± "))) << cell;
  EXPECT_TRUE(std::regex_search(cell, std::regex("\ntau = (1|1\\.00[0-9]*|0\\.99[0-9]*) ± "))) << cell;
  EXPECT_TRUE(std::regex_search(cell, std::regex("\ntwo-level \\(lev1 = 0\\.3, lev2 = 0\\.8\\): k0=")))
      << cell;
  // A file that is not read as either kind leaves its kind empty.
  EXPECT_EQ(rows[5].kind, "");
}

// Even when no file opens, the page is built with one row per file carrying the open failure, no
// figures, and exit code 1.
TEST(SimReport, NoReadableFileStillGivesThePage) {
  const ReportOutcome out = RunReport({{"/nonexistent/a", "/nonexistent/b"}, false});
  EXPECT_EQ(out.exit_code, 1);
  EXPECT_EQ(Count(out.out, "<tr><td>"), 2u);
  EXPECT_EQ(Count(out.out, "The file could not be opened"), 2u);
  EXPECT_EQ(Count(out.out, "<svg"), 0u);
}

// Rejects "--report" with no file, anything placed before "--report", and an argument such as
// "--ticks" after the files. A name with a space stays a single file.
TEST(SimReport, Arguments) {
  EXPECT_FALSE(ParseReportArguments({"--report"}));
  EXPECT_FALSE(ParseReportArguments({"a", "--report", "b"}));
  EXPECT_FALSE(ParseReportArguments({"--report", "a", "--ticks"}));
  const Parsed<ReportOptions> o = ParseReportArguments({"--report", "a", "b c"});
  ASSERT_TRUE(o) << o.message;
  EXPECT_EQ(o.value->files, (std::vector<std::string>{"a", "b c"}));
}

// All five markup characters are escaped, while non-ASCII text passes through byte for byte.
TEST(SimReportHtml, EscapesEveryMarkupCharacter) {
  EXPECT_EQ(HtmlEscape("a<b>&\"c'"), "a&lt;b&gt;&amp;&quot;c&#39;");
  EXPECT_EQ(HtmlEscape("plain ü"), "plain ü");
}

TEST(SimReportHtml, NiceTicks) {
  struct Case {
    double lo, hi;
    int about;
    std::vector<double> ticks;
  };
  // The step is chosen near (hi - lo) / about, and only ticks inside the range are kept. For
  // -0.13..0.92 the step is 0.2, so -0.2 and 1.0 fall outside and 0 to 0.8 remain. A zero-width
  // range gives no ticks.
  for (const Case& c : std::vector<Case>{{0, 10, 5, {0, 2, 4, 6, 8, 10}},
                                         {-0.13, 0.92, 5, {0, 0.2, 0.4, 0.6, 0.8}},
                                         {29.9, 69.9, 8, {30, 35, 40, 45, 50, 55, 60, 65}},
                                         {1, 1, 5, {}}}) {
    const std::vector<double> t = NiceTicks(c.lo, c.hi, c.about);
    ASSERT_EQ(t.size(), c.ticks.size()) << c.lo << " " << c.hi;
    for (size_t i = 0; i < t.size(); ++i) EXPECT_NEAR(t[i], c.ticks[i], 1e-12);
  }
}

// A long record is thinned to the figure's width, but a one-sample spike stays.
TEST(SimReportHtml, ThinningKeepsPeaks) {
  // 100000 samples at 10 ms with a single one-sample spike, far more points than a figure is wide.
  std::vector<double> t(100000), y(100000, 0.0);
  for (size_t i = 0; i < t.size(); ++i) t[i] = 0.01 * static_cast<double>(i);
  y[54321] = 1;
  const std::string svg = SvgFigure(t, {{"y", "blue", false, y}});
  const size_t begin = svg.find("points=\"") + 8;
  const std::string points = svg.substr(begin, svg.find('"', begin) - begin);
  // Each drawn point is written "x,y", so the comma count is the number of points left after
  // thinning.
  EXPECT_LT(Count(points, ","), 1000u);
  // The spike is drawn at the top of the value range: 5 % of the range below the frame's top.
  EXPECT_NE(points.find("," + std::string("21.45")), std::string::npos) << points.substr(0, 200);
}

}  // namespace
}  // namespace pidlab
