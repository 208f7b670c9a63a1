#include "tuning/StepTestFile.h"

#include <cstdio>
#include <memory>

#include "engine/NumberText.h"

namespace pidlab {
namespace {

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

bool IsSpace(int c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

// A number text is at most a few dozen characters; anything this long is not
// one, and keeping all of it would only blow up the message that quotes it.
constexpr size_t kMaxToken = 256;

class TokenReader {
 public:
  explicit TokenReader(std::FILE* f) : f_(f) {}

  // The next token, false at the end of the file or on a read error.
  bool Next(std::string& token) {
    token.clear();
    int c;
    while ((c = std::getc(f_)) != EOF && IsSpace(c)) {
    }
    bool cut = false;
    for (; c != EOF && !IsSpace(c); c = std::getc(f_)) {
      if (token.size() < kMaxToken) {
        token.push_back(static_cast<char>(c));
      } else {
        cut = true;
      }
    }
    // The dots make the shortened text fail to parse with either separator,
    // and the message then shows where it was cut.
    if (cut) token += "...";
    return !token.empty();
  }

  bool Failed() const { return std::ferror(f_) != 0; }

 private:
  std::FILE* f_;
};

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
    if (std::fputs(line.c_str(), f.get()) == EOF) return "The file could not be written";
  }
  if (std::fclose(f.release()) != 0) return "The file could not be written";
  return {};
}

StepTestLoad LoadStepTestFile(const std::string& path, ControllerState& s, char decimal_sep) {
  StepTestLoad r;
  std::FILE* raw = std::fopen(path.c_str(), "r");
  if (!raw) {
    r.status = StepTestLoad::Status::NotOpened;
    r.message = kFileNotOpenedMessage;
    return r;
  }
  File f(raw);
  // A name that opens but cannot be read (a directory, for one) is refused
  // like one that does not open, before the record is touched.
  const int first = std::getc(f.get());
  if (std::ferror(f.get())) {
    r.status = StepTestLoad::Status::NotOpened;
    r.message = kFileNotOpenedMessage;
    return r;
  }
  if (first != EOF) std::ungetc(first, f.get());
  TokenReader reader(f.get());
  s.st_n = 0;
  std::string token[3];
  for (;;) {
    int got = 0;
    while (got < 3 && reader.Next(token[got])) ++got;
    if (reader.Failed()) {
      r.status = StepTestLoad::Status::Failed;
      r.message = "The file could not be read";
      return r;
    }
    if (got < 3) break;  // the end, possibly after an incomplete entry
    if (s.st_n >= kStepTestCapacity) {
      r.left_out = true;
      break;
    }
    double v[3];
    for (int k = 0; k < 3; ++k) {
      Parsed<double> p = ParseReal(token[k], decimal_sep);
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
