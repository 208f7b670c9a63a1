// Reading a data log back into columns.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "files/DataLogLine.h"
#include "files/DataLogReader.h"

using namespace pidlab;

namespace {

// The same helper as in the line tests, so the reader is fed exactly what the log writes.
std::string Line(const ControllerState& s, LogLayout layout) {
  char buf[kLogLineCapacity];
  return std::string(buf, FormatLogLine(s, layout, buf));
}

// Each layout is written three lines long and read back: a TwoInputs log gives 7 columns, a
// FiveInputs log gives 10, and a 7-column log leaves xad4 empty.
TEST(DataLogReader, ReadsWhatTheLogWritesInBothLayouts) {
  for (LogLayout layout : {LogLayout::TwoInputs, LogLayout::FiveInputs}) {
    auto s = std::make_unique<ControllerState>();
    std::string text;
    for (int k = 0; k < 3; ++k) {
      s->t = 0.1 * k;
      s->y_f = -1.5 + k;
      s->u = 2.25;
      s->ref = 3;
      s->xad4 = 4;
      s->u_pwm = 5;
      text += Line(*s, layout);
    }
    const Parsed<DataLogColumns> log = ReadDataLog(text);
    ASSERT_TRUE(log) << log.message;
    const bool five = layout == LogLayout::FiveInputs;
    EXPECT_EQ(log.value->columns, five ? 10 : 7);
    ASSERT_EQ(log.value->size(), 3u);
    EXPECT_EQ(log.value->t[2], 0.2);
    EXPECT_EQ(log.value->y_f[0], -1.5);
    EXPECT_EQ(log.value->u[1], 2.25);
    EXPECT_EQ(log.value->ref[1], 3);
    EXPECT_EQ(log.value->u_pwm[2], 5);
    EXPECT_EQ(log.value->xad4.size(), five ? 3u : 0u);
  }
}

// Blank lines, CRLF endings, tabs, leading spaces and a last line with no newline are all
// accepted.
TEST(DataLogReader, LineEndsBlankLinesAndTabsAreAccepted) {
  const Parsed<DataLogColumns> log = ReadDataLog("\n0 1 2 3 4 5 6\r\n\n  0.1\t1 2 3 4 5 6");
  ASSERT_TRUE(log) << log.message;
  EXPECT_EQ(log.value->size(), 2u);
  EXPECT_EQ(log.value->t[1], 0.1);
  // A log passed through an editor that begins it with a byte-order mark.
  const Parsed<DataLogColumns> marked = ReadDataLog(
      "\xEF\xBB\xBF"
      "0.5 1 2 3 4 5 6\n");
  // The UTF-8 byte-order mark is skipped, so the first number reads as 0.5.
  ASSERT_TRUE(marked) << marked.message;
  EXPECT_EQ(marked.value->t[0], 0.5);
}

// Messages give the line number counted from 1. The first numbered line fixes the column count at
// 7 or 10, and counting stops past 10. Out-of-range values, comma decimals and empty or blank-only
// text are refused.
TEST(DataLogReader, BadTextIsRefusedWithItsLine) {
  struct Case {
    std::string text, message;
  };
  const Case cases[] = {
      {"", "the data log holds no lines with numbers"},
      {" \n\n", "the data log holds no lines with numbers"},
      {"0 1 2 3 4 5 6\n0 1 2 x 4 5 6\n", "line 2: 'x' is not a valid floating point value"},
      {"0 1 2 3 4 5 6 7\n", "line 1: 8 numbers; a data log line has 7 or 10"},
      {"0 1 2 3 4 5 6 7 8 9 10\n", "line 1: more than 10 numbers; a data log line has 7 or 10"},
      {"0 1 2 3 4 5 6\n0 1 2 3 4 5 6 7 8 9\n", "line 2: 10 numbers, but the lines before have 7"},
      {"0 1 2 1e999 4 5 6\n", "line 1: '1e999' is not a valid floating point value"},
      {"0 1,5 2 3 4 5 6\n", "line 1: '1,5' is not a valid floating point value"},
      {"0 1 2 3 4 5", "line 1: 6 numbers; a data log line has 7 or 10"},  // a line cut short
  };
  for (const Case& c : cases) {
    const Parsed<DataLogColumns> log = ReadDataLog(c.text);
    EXPECT_FALSE(log) << c.text;
    EXPECT_EQ(log.message, c.message);
  }
}

// Text one byte over kDataLogMaxBytes is refused before any parsing, while text of exactly that
// size is parsed.
TEST(DataLogReader, TextBeyondTheBoundIsRefusedUnread) {
  const std::string big(kDataLogMaxBytes + 1, ' ');
  const Parsed<DataLogColumns> log = ReadDataLog(big);
  EXPECT_FALSE(log);
  EXPECT_NE(log.message.find("larger than 64 MiB"), std::string::npos) << log.message;
  // At the bound the text is read (and here holds no numbers).
  EXPECT_EQ(ReadDataLog(std::string_view(big).substr(0, kDataLogMaxBytes)).message,
            "the data log holds no lines with numbers");
}

}  // namespace
