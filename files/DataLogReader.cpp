/*
 * Turns a data log's text into columns of numbers. ReadDataLog cuts the text at line feeds and
 * hands each line to AppendDataLogLine, which splits it at blanks, parses each token with
 * ParseReal and appends the values to the matching columns. The first line with numbers fixes the
 * column count, and every later line must match it. The first line that fails stops the read, and
 * its message gets the line number as a prefix.
 */
#include "files/DataLogReader.h"

#include <cmath>

#include "files/TextFile.h"

namespace pidlab {
namespace {

// A carriage return counts as a blank, so a line from a file with CR LF line ends gets no extra
// token.
bool IsBlank(char c) {
  return c == ' ' || c == '\t' || c == '\r';
}

}  // namespace

std::string AppendDataLogLine(std::string_view line, DataLogColumns& into, char decimal_sep) {
  double v[10];
  int n = 0;
  size_t i = 0;
  while (true) {
    while (i < line.size() && IsBlank(line[i])) ++i;
    if (i == line.size()) break;
    size_t j = i;
    while (j < line.size() && !IsBlank(line[j])) ++j;
    const std::string_view token = line.substr(i, j - i);
    i = j;
    // This is checked before the eleventh token is parsed, so v never takes more than ten values.
    if (n == 10) return "more than 10 numbers; a data log line has 7 or 10";
    const Parsed<double> p = ParseReal(token, decimal_sep);
    if (!p) return p.message;
    if (!std::isfinite(*p.value)) {
      // Appended, not "'" + string: GCC 12 warns falsely (-Wrestrict) on that
      // concatenation at -O2 and above.
      std::string why = "'";
      why.append(token).append("' is not a finite number");
      return why;
    }
    v[n++] = *p.value;
  }
  if (n == 0) return {};
  if (n != 7 && n != 10) return std::to_string(n) + " numbers; a data log line has 7 or 10";
  if (into.columns != 0 && n != into.columns) {
    return std::to_string(n) + " numbers, but the lines before have " + std::to_string(into.columns);
  }
  into.columns = n;
  int k = 0;
  // The first six fields and the last are the same in both layouts; with 10 numbers the three
  // extra inputs sit between y_d and u_pwm, so u_pwm is v[6] or v[9].
  for (std::vector<double>* c : {&into.t, &into.y_f, &into.u, &into.x, &into.ref, &into.y_d})
    c->push_back(v[k++]);
  if (n == 10) {
    for (std::vector<double>* c : {&into.xad3, &into.xad4, &into.xad5}) c->push_back(v[k++]);
  }
  into.u_pwm.push_back(v[k]);
  return {};
}

Parsed<DataLogColumns> ReadDataLog(std::string_view text, char decimal_sep) {
  if (text.size() > kDataLogMaxBytes) {
    return {std::nullopt, kDataLogTooLargeMessage};
  }
  text = SkipByteOrderMark(text);
  DataLogColumns log;
  size_t line_no = 0;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find('\n', pos);
    if (end == std::string_view::npos) end = text.size();
    ++line_no;
    if (std::string msg = AppendDataLogLine(text.substr(pos, end - pos), log, decimal_sep); !msg.empty()) {
      return {std::nullopt, "line " + std::to_string(line_no) + ": " + msg};
    }
    pos = end + 1;
  }
  if (log.size() == 0) return {std::nullopt, "the data log holds no lines with numbers"};
  return {std::move(log), {}};
}

}  // namespace pidlab
