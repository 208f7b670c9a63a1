#pragma once
// Reading the small text files the operator hands to the program (parameter
// sets, step-test records). A reader holds the whole text, so the read is
// bounded: a file beyond the bound is refused before it fills memory, and a
// device that never ends (/dev/zero) is refused as soon as the bound is passed.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace pidlab {

// 1 MiB: a full step-test record of 10000 entries takes well under this, a
// parameter set a few hundred bytes. kFileTooLargeMessage names the figure.
inline constexpr size_t kMaxTextFileBytes = size_t{1} << 20;

struct TextFile {
  enum class Status {
    Read,       // text holds the whole file
    NotOpened,  // missing, not readable, or not a file (a directory opens but does not read)
    TooLarge,   // more than the bound: nothing of it is handed on
  };
  Status status = Status::Read;
  std::string text;
};

// Opened for reading only, in binary: the text is handed on as it stands.
TextFile ReadTextFile(const std::string& path, size_t max_bytes = kMaxTextFileBytes);

// The text after a leading UTF-8 byte-order mark, as editors on some desktops
// write one; the text itself without one. Every reader of a file starts here.
std::string_view SkipByteOrderMark(std::string_view text);

// White-space separated tokens of a text, in order; line breaks carry no
// meaning, and a leading byte-order mark is no part of the first token.
class TextTokens {
 public:
  explicit TextTokens(std::string_view text) : text_(SkipByteOrderMark(text)) {}
  std::optional<std::string_view> Next();

 private:
  std::string_view text_;
  size_t pos_ = 0;
};

}  // namespace pidlab
