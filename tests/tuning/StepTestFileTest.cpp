// The step test file: its line format, save and load, and what loading does
// with files that do not fit the record.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "engine/NumberText.h"
#include "files/ParameterFile.h"
#include "tests/common/ScratchDir.h"
#include "tuning/StepAnalysis.h"
#include "tuning/StepTestFile.h"

namespace pidlab {
namespace {

namespace fs = std::filesystem;

class StepTestFileTest : public ::testing::Test {
 protected:
  void TearDown() override {
    std::error_code ec;
    fs::permissions(dir_ / "locked", fs::perms::owner_all, ec);  // so the scratch directory can go
  }
  std::string Path(const char* name) const { return scratch_.Path(name); }
  std::string Write(const char* name, const std::string& text) const { return scratch_.Write(name, text); }
  static std::string Read(const std::string& path) { return ScratchDir::Read(path); }

  ScratchDir scratch_;
  const fs::path& dir_ = scratch_.Dir();
  std::unique_ptr<ControllerState> s = std::make_unique<ControllerState>();
};

TEST(StepTestLine, FormatsThreeNumbersEachFollowedByASpace) {
  struct Case {
    StepTestSample e;
    char sep;
    const char* line;
  } const cases[] = {
      {{10, 0.5, 1}, '.', "10 0.5 1 \n"},
      {{10, 0.5, 2}, ',', "10 0,5 2 \n"},
      {{1e-5, -2.5, 1.5e20}, '.', "1E-5 -2.5 1.5E20 \n"},
      {{0.1 + 0.2, 1.0 / 3, 0}, '.', "0.3 0.333333333333333 0 \n"},
  };
  for (const Case& c : cases) EXPECT_EQ(FormatStepTestLine(c.e, c.sep), c.line);
}

TEST_F(StepTestFileTest, SaveThenLoadKeepsFifteenDigitsAndTheModel) {
  for (char sep : {'.', ','}) {
    SCOPED_TRACE(sep);
    // A response with awkward numbers: thirds, tiny and large magnitudes.
    s->st_data[0] = {0, 1.0 / 3, -2.0 / 7e12};
    for (int i = 1; i < 400; ++i) {
      const double t = 0.1 * (i - 1) + 1e-9 / 3;
      const double y = t <= 1 ? 1.0 / 3 : 1.0 / 3 + 2 * (1 - std::exp(-(t - 1) / 2));
      s->st_data[i] = {t, y, 1 + 1e-7 * std::acos(-1.0)};
    }
    s->st_n = 400;
    const StepModel saved = StopAndAnalyse(*s, 0.3, 0.8, 1, sep);
    ASSERT_TRUE(saved.ok);
    const auto original = s->st_data;

    const std::string path = Path("record.txt");
    ASSERT_EQ(SaveStepTestFile(path, std::span(s->st_data.data(), 400), sep), "");
    s->st_data = {};
    const StepTestLoad load = LoadStepTestFile(path, *s, sep);
    ASSERT_EQ(load.status, StepTestLoad::Status::Loaded) << load.message;
    EXPECT_FALSE(load.left_out);
    ASSERT_EQ(s->st_n, 400);
    for (int i = 0; i < 400; ++i) {
      const double* a = &original[i].t;
      const double* b = &s->st_data[i].t;
      for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(FormatReal(b[k], '.'), FormatReal(a[k], '.')) << i;
        EXPECT_LE(std::fabs(b[k] - a[k]), 1e-14 * std::fabs(a[k])) << i;
      }
    }
    const StepModel loaded = StopAndAnalyse(*s, 0.3, 0.8, 1, sep);
    ASSERT_TRUE(loaded.ok);
    EXPECT_NEAR(loaded.k0, saved.k0, 1e-13 * saved.k0);
    EXPECT_NEAR(loaded.L, saved.L, 1e-13 * saved.L);
    EXPECT_NEAR(loaded.T, saved.T, 1e-13 * saved.T);
    EXPECT_EQ(loaded.box.lines, saved.box.lines);

    // The same file on a desktop with the other separator loads the same entries.
    const auto first_load = s->st_data;
    s->st_data = {};
    ASSERT_EQ(LoadStepTestFile(path, *s, sep == '.' ? ',' : '.').status, StepTestLoad::Status::Loaded);
    ASSERT_EQ(s->st_n, 400);
    EXPECT_TRUE(std::equal(first_load.begin(), first_load.begin() + 400, s->st_data.begin(),
                           [](const StepTestSample& a, const StepTestSample& b) {
                             return a.t == b.t && a.y == b.y && a.u == b.u;
                           }));
  }
  // The file is exactly the lines, nothing before or after.
  s->st_data[0] = {10, 0.5, 1};
  s->st_data[1] = {10, 0.5, 2};
  ASSERT_EQ(SaveStepTestFile(Path("two.txt"), std::span(s->st_data.data(), 2), ','), "");
  EXPECT_EQ(Read(Path("two.txt")), "10 0,5 1 \n10 0,5 2 \n");
}

TEST_F(StepTestFileTest, ReadsTokensThreeAtATime) {
  struct Case {
    const char* what;
    std::string text;
    int32_t n;
  } const cases[] = {
      {"one entry a line", "0 0 0 \n0.1 0.5 1 \n", 2},
      {"any grouping and white space", "0\t0\n0 0.1\r\n0.5   1\n\n", 2},
      {"an incomplete last entry is ignored", "0 0 0\n0.1 0.5 1\n0.2 0.7\n", 2},
      {"one token left over", "0 0 0 0.2", 1},
      {"empty", "", 0},
      {"only white space", " \n\t\n", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    s->st_n = 77;
    const StepTestLoad load = LoadStepTestFile(Write("in.txt", c.text), *s, '.');
    EXPECT_EQ(load.status, StepTestLoad::Status::Loaded);
    EXPECT_FALSE(load.left_out);
    ASSERT_EQ(s->st_n, c.n);
    if (c.n == 2) {
      EXPECT_EQ(s->st_data[1].t, 0.1);
      EXPECT_EQ(s->st_data[1].y, 0.5);
      EXPECT_EQ(s->st_data[1].u, 1);
    }
  }
}

TEST_F(StepTestFileTest, KeepsTheFirst10000EntriesOfALongerFile) {
  std::string text;
  for (int i = 0; i < 10001; ++i) text += std::to_string(i) + " 1 2 \n";
  StepTestLoad load = LoadStepTestFile(Write("long.txt", text), *s, '.');
  EXPECT_EQ(load.status, StepTestLoad::Status::Loaded);
  EXPECT_TRUE(load.left_out);
  EXPECT_EQ(s->st_n, 10000);
  EXPECT_EQ(s->st_data[9999].t, 9999);
  EXPECT_NE(std::string(kStepTestLeftOutMessage).find("10000"), std::string::npos);

  // Exactly 10000 entries and an incomplete group: nothing was left out.
  text.erase(text.rfind("10000"));
  load = LoadStepTestFile(Write("full.txt", text + "7 8"), *s, '.');
  EXPECT_EQ(s->st_n, 10000);
  EXPECT_FALSE(load.left_out);
}

TEST_F(StepTestFileTest, BadNumbersAndUnreadableFiles) {
  s->st_n = 5;
  s->st_data[0] = {4, 5, 6};
  // Missing, or a directory: refused before the record is touched.
  for (const std::string& path : {Path("missing.txt"), dir_.string()}) {
    const StepTestLoad load = LoadStepTestFile(path, *s, '.');
    EXPECT_EQ(load.status, StepTestLoad::Status::NotOpened) << path;
    EXPECT_EQ(load.message, "The file could not be opened");
    EXPECT_EQ(s->st_n, 5);
    EXPECT_EQ(s->st_data[0].t, 4);
  }

  // A token that is not a number ends the load there; whole entries before it stay.
  struct Case {
    std::string text;
    char sep;
    int32_t n;
    std::string message;
  } const cases[] = {
      {"0 0 0\n1 x 2\n", '.', 1, "'x' is not a valid floating point value"},
      {"0 0,5,5 0\n", '.', 0, "'0,5,5' is not a valid floating point value"},
      {"0 0 1e999\n", '.', 0, "'1e999' is not a valid floating point value"},
      {"1 2 3 " + std::string(1000, '7') + " 5 6", '.', 1,
       "'" + std::string(256, '7') + "...' is not a valid floating point value"},
  };
  for (const Case& c : cases) {
    const StepTestLoad load = LoadStepTestFile(Write("bad.txt", c.text), *s, c.sep);
    EXPECT_EQ(load.status, StepTestLoad::Status::Failed) << c.text;
    EXPECT_EQ(load.message, c.message);
    EXPECT_EQ(s->st_n, c.n) << c.text;
  }

  // Read-only: a file that may not be written still loads.
  const std::string locked = Write("locked", "0 0 0\n1 1 1\n");
  fs::permissions(locked, fs::perms::owner_read);
  EXPECT_EQ(LoadStepTestFile(locked, *s, '.').status, StepTestLoad::Status::Loaded);
  EXPECT_EQ(s->st_n, 2);

  EXPECT_EQ(SaveStepTestFile(Path("no/such/dir.txt"), std::span(s->st_data.data(), 2), '.'),
            "The file could not be opened");
  // Created but not written: the same words as "Save Pars" uses.
  EXPECT_EQ(SaveStepTestFile("/dev/full", std::span(s->st_data.data(), 2), '.'),
            "The file could not be written");
  EXPECT_EQ(SaveParameterFile(*s, "/dev/full", '.'), "The file could not be written");
}

// Only a record is analysed. A data log is recognised by its columns and
// gives its t, y and u; a file whose triples are not a record's (other
// columns, times that run back) is refused with the place and what a record
// holds, and the record is left as it was.
TEST_F(StepTestFileTest, WhatIsNotARecordIsRecognisedOrRefused) {
  // A manual step of 1 V at t = 1 s on a process of gain 2, logged at 0.1 s.
  auto log_line = [](double t, int columns) {
    const double u = t < 1 - 1e-9 ? 0 : 1;
    const double y = t < 1.55 ? 0 : 2 * (1 - std::exp(-(t - 1.5)));  // 0.5 s of dead time
    std::string line = FormatReal(t, '.') + " " + FormatReal(y, '.') + " " + FormatReal(u, '.') + " 0 1 " +
                       FormatReal(y, '.');
    if (columns == 10) line += " 0 0 0";
    return line + " 0\n";
  };
  std::string log7, log10, four;
  for (int i = 0; i < 80; ++i) {
    const double t = 0.1 * i;
    log7 += log_line(t, 7);
    log10 += log_line(t, 10);
    four +=
        FormatReal(t, '.') + " " + FormatReal(t > 1 ? 2.0 : 0.0, '.') + " " + (t < 1 ? "0" : "1") + " 1\n";
  }
  struct Case {
    const char* what;
    std::string text;
    StepTestLoad::Status status;
    int32_t n;          // entries loaded; -1: the record as it was
    std::string words;  // in the note when loaded, in the message when refused
  } const cases[] = {
      {"a data log of 7 columns", log7, StepTestLoad::Status::Loaded, 80,
       "read as a data log of 7 columns: its t, y and u columns taken"},
      {"a data log of 10 columns", log10, StepTestLoad::Status::Loaded, 80, "data log of 10 columns"},
      {"t y u ref", four, StepTestLoad::Status::NotARecord, -1, "The first line holds 4 numbers."},
      {"time running back", "0 0 0\n0.1 0 1\n0.2 0.1 1\n0.1 0.2 1\n", StepTestLoad::Status::NotARecord, -1,
       "not a step-test record: line 4: t = 0.1 after 0.2, where the times must run on by a steady spacing. "
       "A step-test record holds one entry a line, t y u, the times a steady spacing apart."},
      {"times that jump", "0 0 0\n0 0 1\n0.1 0 1\n0.2 0.1 1\n5 0.3 1\n5.1 0.4 1\n",
       StepTestLoad::Status::NotARecord, -1, "line 5: t = 5 after 0.2"},
      {"a byte-order mark",
       "\xEF\xBB\xBF"
       "0.000 0 0\n0.000 0 1\n0.100 0.2 1\n",
       StepTestLoad::Status::Loaded, 3, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    s->st_n = 2;
    s->st_data[0] = {7, 7, 7};
    const StepTestLoad load = LoadStepTestFile(Write("in.txt", c.text), *s, '.');
    ASSERT_EQ(load.status, c.status) << load.message;
    if (c.status == StepTestLoad::Status::Loaded) {
      EXPECT_EQ(s->st_n, c.n);
      EXPECT_NE(load.note.find(c.words), std::string::npos) << load.note;
      EXPECT_EQ(load.note.empty(), c.words.empty()) << load.note;
    } else {
      EXPECT_EQ(s->st_n, 2);
      EXPECT_EQ(s->st_data[0].t, 7);
      EXPECT_NE(load.message.find(c.words), std::string::npos) << load.message;
    }
  }

  // The log's columns are the record: the model is the process's.
  ASSERT_EQ(LoadStepTestFile(Write("log.txt", log7), *s, '.').status, StepTestLoad::Status::Loaded);
  EXPECT_EQ(s->st_data[12].t, 1.2);
  EXPECT_EQ(s->st_data[12].u, 1);
  const StepModel m = AnalyseStepTest(std::span(s->st_data.data(), 80), 1, 0.3, 0.8, 0, 0.1);
  ASSERT_TRUE(m.ok);
  EXPECT_NEAR(m.k0, 2, 0.03);
  EXPECT_NEAR(m.T, 1, 0.1);
  EXPECT_NEAR(m.L, 0.5, 0.1);
}

// What "Save ST" writes reads as it did: the start and the first tick share
// their time, h may change during a test, and a record of one or two entries
// has no spacing to check.
TEST_F(StepTestFileTest, EveryRecordSaveWritesLoadsWhole) {
  std::vector<StepTestSample> changed_h = {{30, 0.1, 0.1}, {30, 0.1, 1.1}};
  for (int i = 1; i < 30; ++i) changed_h.push_back({30 + 0.1 * i, 0.1 + 0.01 * i, 1.1});
  for (int i = 1; i < 30; ++i) changed_h.push_back({32.9 + 0.02 * i, 0.5, 1.1});
  const std::vector<StepTestSample> records[] = {
      changed_h,
      {{3, 1, 0}},
      {{3, 1, 0}, {3, 1, 1}},
      {{0, 0, 0}, {0.0015, 0, 1}, {0.003, 0.1, 1}, {0.0045, 0.2, 1}},
  };
  for (const auto& r : records) {
    for (char sep : {'.', ','}) {
      const std::string path = Path("saved.txt");
      ASSERT_EQ(SaveStepTestFile(path, r, sep), "");
      const StepTestLoad load = LoadStepTestFile(path, *s, sep);
      ASSERT_EQ(load.status, StepTestLoad::Status::Loaded) << load.message;
      ASSERT_EQ(s->st_n, static_cast<int32_t>(r.size()));
      for (size_t i = 0; i < r.size(); ++i) EXPECT_NEAR(s->st_data[i].t, r[i].t, 1e-13 * r[i].t) << i;
    }
  }
  // The window's own record of a step test.
  const StepTestLoad window =
      LoadStepTestFile(std::string(PIDLAB_TEST_DATA) + "/window_steptest.txt", *s, '.');
  EXPECT_EQ(window.status, StepTestLoad::Status::Loaded) << window.message;
}

// A file that uses both separators is refused before the record is touched,
// with the line that mixes them.
TEST_F(StepTestFileTest, AFileThatMixesPointsAndCommasIsRefused) {
  s->st_n = 5;
  s->st_data[0] = {7, 7, 7};
  for (char sep : {'.', ','}) {
    const StepTestLoad load = LoadStepTestFile(Write("mixed.txt", "0 0 0 \n0 0,5 1 \n0.1 0,7 1 \n"), *s, sep);
    EXPECT_EQ(load.status, StepTestLoad::Status::MixedSeparators);
    EXPECT_EQ(load.message,
              "line 3: '0.1' has a decimal point, but line 2 has a decimal comma ('0,5'); a file uses one");
    EXPECT_EQ(s->st_n, 5);
    EXPECT_EQ(s->st_data[0].t, 7);
  }
}

// A full record takes well under 1 MiB. A larger file is refused before the
// record is touched, and a device that never ends once the bound is passed.
TEST_F(StepTestFileTest, FilesOverOneMebibyteAreRefusedUnread) {
  std::string text = "0 0 0\n1 1 1\n";
  text.resize(size_t{1} << 20, '\n');  // exactly 1 MiB still loads
  ASSERT_EQ(LoadStepTestFile(Write("full.txt", text), *s, '.').status, StepTestLoad::Status::Loaded);
  ASSERT_EQ(s->st_n, 2);

  text += '\n';
  for (const std::string& path : {Write("larger.txt", text), std::string("/dev/zero")}) {
    const StepTestLoad load = LoadStepTestFile(path, *s, '.');
    EXPECT_EQ(load.status, StepTestLoad::Status::TooLarge) << path;
    EXPECT_EQ(load.message, "The file is larger than 1 MiB");
    EXPECT_EQ(s->st_n, 2);
    EXPECT_EQ(s->st_data[1].t, 1);
  }
}

}  // namespace
}  // namespace pidlab
