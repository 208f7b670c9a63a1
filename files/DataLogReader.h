#pragma once
// Reading a data log back: the text that "Start/Stop Log" writes, one sample
// a line with 7 numbers (t y_f u x ref y_d u_pwm) or 10 (t y_f u x ref y_d
// xad3 xad4 xad5 u_pwm), separated by blanks, with the point (a log passed
// through a spreadsheet on a comma desktop comes back with commas: the caller
// may give the separator FileDecimalSeparator finds). The reader takes the
// whole text, so it is bounded; it is a pure function of the text.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "engine/NumberText.h"

namespace pidlab {

// 64 MiB: about a million lines, 28 hours at h = 0.1 s. A longer log is
// refused with a message that names the bound.
inline constexpr size_t kDataLogMaxBytes = size_t{64} << 20;
inline constexpr const char* kDataLogTooLargeMessage =
    "the data log is larger than 64 MiB (67108864 bytes); split it into parts";

struct DataLogColumns {
  int columns = 0;  // 7 or 10, the same on every line
  std::vector<double> t, y_f, u, x, ref, y_d, u_pwm;
  std::vector<double> xad3, xad4, xad5;  // 10 columns only

  size_t size() const { return t.size(); }
};

// Parses one line (without its line end; a carriage return before it is
// allowed) and appends its numbers. A blank line appends nothing. Returns an
// empty text or the message: a number that does not parse or is not finite,
// a count other than 7 or 10, or one that differs from the lines before.
std::string AppendDataLogLine(std::string_view line, DataLogColumns& into, char decimal_sep = '.');

// The whole text, after a leading byte-order mark if any. Refused: more than
// kDataLogMaxBytes, no line with numbers, and every message of
// AppendDataLogLine prefixed with "line N: ".
Parsed<DataLogColumns> ReadDataLog(std::string_view text, char decimal_sep = '.');

}  // namespace pidlab
