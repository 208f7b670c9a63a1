#include "tuning/StepTestFile.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "engine/NumberText.h"
#include "files/DataLogReader.h"
#include "files/FileSeparator.h"
#include "files/TextFile.h"

namespace pidlab {
namespace {

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

}  // namespace

std::string FormatStepTestLine(const StepTestSample& e, char decimal_sep) {
  std::string line = FormatReal(e.t, decimal_sep);
  line += ' ';
  line += FormatReal(e.y, decimal_sep);
  line += ' ';
  line += FormatReal(e.u, decimal_sep);
  line += " \n";
  return line;
}

std::string SaveStepTestFile(const std::string& path, std::span<const StepTestSample> entries,
                             char decimal_sep) {
  // Text mode: the line break becomes the platform's line end.
  std::FILE* raw = std::fopen(path.c_str(), "w");
  if (!raw) return std::string(kFileNotOpenedMessage);
  File f(raw);
  for (const StepTestSample& e : entries) {
    const std::string line = FormatStepTestLine(e, decimal_sep);
    if (std::fputs(line.c_str(), f.get()) == EOF) return std::string(kFileNotWrittenMessage);
  }
  if (std::fclose(f.release()) != 0) return std::string(kFileNotWrittenMessage);
  return {};
}

StepTestLoad LoadStepTestFile(const std::string& path, ControllerState& s, char decimal_sep) {
  const TextFile file = ReadTextFile(path);
  StepTestLoad r;
  switch (file.status) {
    case TextFile::Status::Read:
      return LoadStepTestText(file.text, s, decimal_sep);
    case TextFile::Status::NotOpened:
      r.status = StepTestLoad::Status::NotOpened;
      r.message = kFileNotOpenedMessage;
      break;
    case TextFile::Status::TooLarge:
      r.status = StepTestLoad::Status::TooLarge;
      r.message = kFileTooLargeMessage;
      break;
  }
  return r;
}

namespace {

// Two spacings of one record: equal but for the rounding of times written
// with fewer digits than the loop kept.
bool SameSpacing(double a, double b) {
  return std::abs(a - b) <= 0.01 * std::max(std::abs(a), std::abs(b));
}

std::string EntryPlace(size_t i, const std::vector<size_t>& lines) {
  return i < lines.size() ? "line " + std::to_string(lines[i]) : "entry " + std::to_string(i + 1);
}

// Numbers on the first line that holds any: a record has 3.
size_t NumbersOnFirstLine(std::string_view text) {
  TextTokens all(text);
  const std::optional<std::string_view> first = all.Next();
  if (!first) return 0;
  const size_t end = text.find('\n', static_cast<size_t>(first->data() - text.data()));
  TextTokens line(text.substr(0, end == std::string_view::npos ? text.size() : end));
  size_t n = 0;
  while (line.Next()) ++n;
  return n;
}

}  // namespace

std::string RecordSpacingBreak(std::span<const StepTestSample> entries, const std::vector<size_t>& lines) {
  // Entry 0 is taken as the test starts, at the time of the first tick after
  // it, which records entry 1: their times are the same, or the spacing apart.
  // From entry 1 on the times increase by the spacing; a change of h during
  // the test starts a new spacing that holds from there.
  for (size_t i = 1; i < entries.size(); ++i) {
    const double dt = entries[i].t - entries[i - 1].t;
    const bool first = i == 1;
    bool fits = first ? dt >= 0 : dt > 0;
    if (fits && !first && i >= 3 && !SameSpacing(dt, entries[i - 1].t - entries[i - 2].t)) {
      // A new spacing must hold for the next two (those there are, at least one).
      fits = i + 1 < entries.size();
      for (size_t k = i + 1; k < std::min(entries.size(), i + 3); ++k)
        fits = fits && SameSpacing(entries[k].t - entries[k - 1].t, dt);
    }
    if (first && fits && entries.size() > 2) {
      const double next = entries[2].t - entries[1].t;
      fits = dt <= next || SameSpacing(dt, next);
    }
    if (!fits) {
      return EntryPlace(i, lines) + ": t = " + FormatReal(entries[i].t, '.') + " after " +
             FormatReal(entries[i - 1].t, '.') + ", where the times must run on by a steady spacing";
    }
  }
  return {};
}

StepTestLoad LoadStepTestText(std::string_view text, ControllerState& s, char operator_sep) {
  StepTestLoad r;
  text = SkipByteOrderMark(text);
  const Parsed<char> sep = FileDecimalSeparator(text, operator_sep);
  if (!sep) {
    r.status = StepTestLoad::Status::MixedSeparators;
    r.message = sep.message;
    return r;
  }
  const char decimal_sep = *sep.value;
  std::vector<StepTestSample> entries;
  std::vector<size_t> lines;  // of each entry's first number
  if (Parsed<DataLogColumns> log = ReadDataLog(text, decimal_sep)) {
    // Every line has the columns of a data log: its t, y and u are the record.
    const DataLogColumns& c = *log.value;
    for (size_t i = 0; i < c.size() && entries.size() < kStepTestCapacity; ++i)
      entries.push_back({c.t[i], c.y_f[i], c.u[i]});
    r.left_out = c.size() > kStepTestCapacity;
    r.note = "read as a data log of " + std::to_string(c.columns) + " columns: its t, y and u columns taken";
  } else {
    TextTokens tokens(text);
    size_t line = 1, counted_to = 0;
    std::string_view token[3];
    for (;;) {
      int got = 0;
      for (; got < 3; ++got) {
        const std::optional<std::string_view> next = tokens.Next();
        if (!next) break;
        token[got] = *next;
      }
      if (got < 3) break;  // the end, possibly after an incomplete entry
      if (entries.size() >= kStepTestCapacity) {
        r.left_out = true;
        break;
      }
      const size_t at = static_cast<size_t>(token[0].data() - text.data());
      line += static_cast<size_t>(std::count(text.begin() + counted_to, text.begin() + at, '\n'));
      counted_to = at;
      double v[3];
      for (int k = 0; k < 3; ++k) {
        const std::string_view t = token[k];
        // An overlong token is no number; its message quotes only its start.
        Parsed<double> p =
            t.size() <= kMaxQuotedText ? ParseReal(t, decimal_sep) : ParseReal(CutForMessage(t), decimal_sep);
        if (!p) {
          // The entries converted before it are the record, and none is analysed.
          std::copy(entries.begin(), entries.end(), s.st_data.begin());
          s.st_n = static_cast<int32_t>(entries.size());
          r.status = StepTestLoad::Status::Failed;
          r.message = p.message;
          r.left_out = false;
          return r;
        }
        v[k] = *p.value;
      }
      entries.push_back({v[0], v[1], v[2]});
      lines.push_back(line);
    }
  }
  if (std::string where = RecordSpacingBreak(entries, lines); !where.empty()) {
    r.status = StepTestLoad::Status::NotARecord;
    r.message = "not a step-test record: " + where + ". " + kStepTestRecordHolds;
    if (const size_t n = NumbersOnFirstLine(text); r.note.empty() && n != 3 && n != 0)
      r.message += " The first line holds " + std::to_string(n) + " numbers.";
    r.left_out = false;
    return r;
  }
  std::copy(entries.begin(), entries.end(), s.st_data.begin());
  s.st_n = static_cast<int32_t>(entries.size());
  return r;
}

}  // namespace pidlab
