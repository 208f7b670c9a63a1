// The data log file: the lines it holds, when they reach the disk, and what
// happens when they cannot.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "files/DataLog.h"
#include "files/FileMessages.h"
#include "tests/common/ScratchDir.h"

using namespace pidlab;
namespace fs = std::filesystem;

namespace {

class DataLog : public ::testing::Test {
 protected:
  static std::string OnDisk(const std::string& p) { return ScratchDir::Read(p); }
  static size_t LineCount(const std::string& text) {
    size_t n = 0;
    for (char c : text) n += c == '\n';
    return n;
  }
  // One tick's share: the line of this sample, then the time advances.
  bool Tick() {
    const bool ok = WriteLogLine(s);
    s.t += s.h;
    return ok;
  }

  ScratchDir scratch;
  const fs::path& dir = scratch.Dir();
  std::string path = scratch.Path("log.txt");
  std::unique_ptr<ControllerState> owned = std::make_unique<ControllerState>();
  ControllerState& s = *owned;
  std::unique_ptr<DataLogFile> log;
};

TEST_F(DataLog, StartThreeTicksStop) {
  struct Case {
    LogLayout layout;
    const char* lines;
  } const cases[] = {
      {LogLayout::TwoInputs,
       "0.000  1.25000  -0.50000  0.75000  2.000  -0.0120  5.00\n"
       "0.100  1.25000  -0.50000  0.75000  2.000  -0.0120  5.00\n"
       "0.200  1.25000  -0.50000  0.75000  2.000  -0.0120  5.00\n"},
      {LogLayout::FiveInputs,
       "0.000  1.25000  -0.50000  0.75000  2.000  -0.0120  1.00000  2.00000  3.00000  5.00\n"
       "0.100  1.25000  -0.50000  0.75000  2.000  -0.0120  1.00000  2.00000  3.00000  5.00\n"
       "0.200  1.25000  -0.50000  0.75000  2.000  -0.0120  1.00000  2.00000  3.00000  5.00\n"},
  };
  for (const Case& c : cases) {
    std::ofstream(path) << "an older file that the log replaces\n";
    s.t = 0;
    s.y_f = 1.25;
    s.u = -0.5;
    s.x = 0.75;
    s.ref = 2;
    s.y_d = -0.012;
    s.xad3 = 1;
    s.xad4 = 2;
    s.xad5 = 3;
    s.u_pwm = 5;
    ASSERT_TRUE(StartLog(s, log, path, c.layout));
    EXPECT_TRUE(s.logging);
    EXPECT_EQ(s.log_file, log.get());
    EXPECT_EQ(LoggingToText(log->Path()), "Logging to " + path);
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(Tick());
    EXPECT_EQ(StopLog(s, log), kLoggingFinishedText);
    EXPECT_FALSE(s.logging);
    EXPECT_EQ(s.log_file, nullptr);
    EXPECT_EQ(OnDisk(path), c.lines);
  }
}

TEST_F(DataLog, TheStatusLineNamesTheFullFile) {
  const fs::path here = fs::current_path();
  fs::current_path(dir);
  const bool started = StartLog(s, log, "relative.txt", LogLayout::TwoInputs);
  fs::current_path(here);
  ASSERT_TRUE(started);
  EXPECT_EQ(LoggingToText(log->Path()), "Logging to " + (dir / "relative.txt").string());
}

TEST_F(DataLog, ACreationFailureChangesNothing) {
  ASSERT_TRUE(StartLog(s, log, path, LogLayout::TwoInputs));
  DataLogFile* const running = log.get();
  EXPECT_FALSE(StartLog(s, log, (dir / "no_such_dir" / "log.txt").string(), LogLayout::TwoInputs));
  EXPECT_EQ(log.get(), running);
  EXPECT_TRUE(s.logging);

  std::unique_ptr<DataLogFile> none;
  auto fresh = std::make_unique<ControllerState>();
  EXPECT_FALSE(StartLog(*fresh, none, (dir / "no_such_dir" / "log.txt").string(), LogLayout::TwoInputs));
  EXPECT_FALSE(fresh->logging);
  EXPECT_EQ(none, nullptr);
  EXPECT_EQ(kFileNotOpenedMessage, "The file could not be opened");
}

// Lines reach the disk once they cover a second of controller time, so a
// crash loses at most the last second.
TEST_F(DataLog, FlushesEverySecondOfSamples) {
  ASSERT_TRUE(StartLog(s, log, path, LogLayout::TwoInputs));
  s.h = 0.1;
  for (int i = 0; i < 9; ++i) ASSERT_TRUE(Tick());
  EXPECT_EQ(LineCount(OnDisk(path)), 0u);
  ASSERT_TRUE(Tick());
  EXPECT_EQ(LineCount(OnDisk(path)), 10u);

  s.h = 0.001;
  for (int i = 0; i < 999; ++i) ASSERT_TRUE(Tick());
  EXPECT_EQ(LineCount(OnDisk(path)), 10u);
  ASSERT_TRUE(Tick());
  EXPECT_EQ(LineCount(OnDisk(path)), 1010u);

  s.h = 2;  // slower than a second: every line
  ASSERT_TRUE(Tick());
  EXPECT_EQ(LineCount(OnDisk(path)), 1011u);
}

// A second of the longest ordinary lines (ten fields, values with several
// integer digits) at the shortest h still reaches the file in one write.
TEST_F(DataLog, ASecondOfTenFieldLinesIsOneWrite) {
  ASSERT_TRUE(StartLog(s, log, path, LogLayout::FiveInputs));
  s.h = 0.001;
  s.t = 99999;
  s.y_f = s.u = s.x = s.ref = s.y_d = s.xad3 = s.xad4 = s.xad5 = -4999.99999;
  s.u_pwm = 5;
  for (int i = 0; i < 999; ++i) ASSERT_TRUE(Tick());
  EXPECT_EQ(OnDisk(path), "");
  ASSERT_TRUE(Tick());
  EXPECT_EQ(LineCount(OnDisk(path)), 1000u);
}

// Lines of extreme values fill the buffer within the second and are written
// out early; the file still holds only whole lines after every write.
TEST_F(DataLog, EarlyWritesHoldOnlyWholeLines) {
  ASSERT_TRUE(StartLog(s, log, path, LogLayout::FiveInputs));
  s.h = 0.001;
  s.t = 1e300;  // about 300 digits a field
  s.y_f = s.u = s.x = s.xad3 = s.xad4 = s.xad5 = -1e300;
  size_t writes = 0;
  std::uintmax_t last_size = 0;
  for (int i = 0; i < 1000; ++i) {
    ASSERT_TRUE(Tick());
    const std::uintmax_t size = fs::file_size(path);
    if (size == last_size) continue;
    ++writes;
    last_size = size;
    std::ifstream in(path, std::ios::binary);
    in.seekg(-1, std::ios::end);
    ASSERT_EQ(in.get(), '\n') << "after tick " << i;
  }
  EXPECT_GT(writes, 2u);
  EXPECT_EQ(LineCount(OnDisk(path)), 1000u);
}

// The window owns the log; closing the window while logging closes the file.
TEST_F(DataLog, DestroyingTheLogWritesOutEveryLine) {
  ASSERT_TRUE(StartLog(s, log, path, LogLayout::TwoInputs));
  s.h = 0.01;
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(Tick());
  EXPECT_EQ(OnDisk(path), "");
  log.reset();
  EXPECT_EQ(LineCount(OnDisk(path)), 3u);
}

TEST_F(DataLog, AFailedWriteStopsLoggingAndSaysWhy) {
  ASSERT_TRUE(StartLog(s, log, "/dev/full", LogLayout::TwoInputs));
  s.h = 0.25;
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(Tick());  // still in the buffer
  EXPECT_FALSE(Tick());                             // the second's flush fails
  EXPECT_FALSE(s.logging);
  EXPECT_EQ(s.log_file, nullptr);
  ASSERT_NE(log, nullptr);
  EXPECT_FALSE(log->IsOpen());
  EXPECT_EQ(LoggingFailedText(log->Error()), "Logging failed: No space left on device");
  EXPECT_FALSE(log->WriteLine(s));
}

TEST_F(DataLog, LinesThatFailAtTheCloseAreReported) {
  ASSERT_TRUE(StartLog(s, log, "/dev/full", LogLayout::TwoInputs));
  s.h = 0.01;
  ASSERT_TRUE(Tick());
  EXPECT_EQ(StopLog(s, log), "Logging failed: No space left on device");
  EXPECT_FALSE(s.logging);
  EXPECT_EQ(log, nullptr);
}

// A deleted file accepts writes and drops them all at the close.
TEST_F(DataLog, ARemovedFileIsReported) {
  ASSERT_TRUE(StartLog(s, log, path, LogLayout::TwoInputs));
  s.h = 0.5;
  ASSERT_TRUE(Tick());
  ASSERT_TRUE(fs::remove(path));
  EXPECT_FALSE(Tick());
  EXPECT_FALSE(s.logging);
  EXPECT_EQ(LoggingFailedText(log->Error()), "Logging failed: the log file was removed");
}

}  // namespace
