#include "tuning/StepTestFile.h"

#include <cstdio>
#include <memory>
#include <optional>
#include <string_view>

#include "engine/NumberText.h"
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

StepTestLoad LoadStepTestText(std::string_view text, ControllerState& s, char operator_sep) {
  StepTestLoad r;
  const Parsed<char> sep = FileDecimalSeparator(text, operator_sep);
  if (!sep) {
    r.status = StepTestLoad::Status::MixedSeparators;
    r.message = sep.message;
    return r;
  }
  const char decimal_sep = *sep.value;
  TextTokens tokens(text);
  s.st_n = 0;
  std::string_view token[3];
  for (;;) {
    int got = 0;
    for (; got < 3; ++got) {
      const std::optional<std::string_view> next = tokens.Next();
      if (!next) break;
      token[got] = *next;
    }
    if (got < 3) break;  // the end, possibly after an incomplete entry
    if (s.st_n >= kStepTestCapacity) {
      r.left_out = true;
      break;
    }
    double v[3];
    for (int k = 0; k < 3; ++k) {
      const std::string_view t = token[k];
      // An overlong token is no number; its message quotes only its start.
      Parsed<double> p =
          t.size() <= kMaxQuotedText ? ParseReal(t, decimal_sep) : ParseReal(CutForMessage(t), decimal_sep);
      if (!p) {
        r.status = StepTestLoad::Status::Failed;
        r.message = p.message;
        return r;
      }
      v[k] = *p.value;
    }
    s.st_data[s.st_n] = StepTestSample{v[0], v[1], v[2]};
    ++s.st_n;
  }
  return r;
}

}  // namespace pidlab
