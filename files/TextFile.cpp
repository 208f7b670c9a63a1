/*
 * Reads a whole file into memory up to a byte bound, and splits text into white-space separated
 * tokens. ReadTextFile reads in 4096-byte chunks and stops as soon as the text exceeds the bound.
 */
#include "files/TextFile.h"

#include <cstdio>
#include <memory>

namespace pidlab {

namespace {

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};

bool IsSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

}  // namespace

TextFile ReadTextFile(const std::string& path, size_t max_bytes) {
  TextFile r;
  std::unique_ptr<std::FILE, FileCloser> f(std::fopen(path.c_str(), "rb"));
  if (!f) {
    r.status = TextFile::Status::NotOpened;
    return r;
  }
  // One byte beyond the bound tells a file of exactly max_bytes from a larger one.
  char chunk[4096];
  for (size_t n; (n = std::fread(chunk, 1, sizeof chunk, f.get())) > 0;) {
    // Clamps the chunk to one byte past the bound: with max_bytes 10 and 8 bytes held, a full
    // chunk adds 3, giving 11 and TooLarge.
    if (n > max_bytes + 1 - r.text.size()) n = max_bytes + 1 - r.text.size();
    r.text.append(chunk, n);
    if (r.text.size() > max_bytes) {
      r.status = TextFile::Status::TooLarge;
      r.text.clear();
      return r;
    }
  }
  // An error during the read, such as reading a directory, is reported as NotOpened with empty
  // text.
  if (std::ferror(f.get())) {
    r.status = TextFile::Status::NotOpened;
    r.text.clear();
  }
  return r;
}

std::string_view SkipByteOrderMark(std::string_view text) {
  constexpr std::string_view kMark = "\xEF\xBB\xBF";
  return text.substr(0, kMark.size()) == kMark ? text.substr(kMark.size()) : text;
}

// The tokens are views into the text, so they are valid only while that text lives.
std::optional<std::string_view> TextTokens::Next() {
  while (pos_ < text_.size() && IsSpace(text_[pos_])) ++pos_;
  if (pos_ == text_.size()) return std::nullopt;
  const size_t begin = pos_;
  while (pos_ < text_.size() && !IsSpace(text_[pos_])) ++pos_;
  return text_.substr(begin, pos_ - begin);
}

}  // namespace pidlab
