/*
 * Finds a text's decimal separator by walking its blank-separated tokens and counting lines at
 * each line feed. Only tokens that begin like a number are looked at. The first one holding a
 * point or a comma fixes the separator, and its line and token are kept in a Seen. A later token
 * with the other separator ends the scan with a message built by Mixed.
 */
#include "files/FileSeparator.h"

#include <string>

namespace pidlab {
namespace {

bool IsBlank(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f';
}

bool BeginsLikeNumber(std::string_view token) {
  const char c = token.front();
  return (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.' || c == ',';
}

const char* SeparatorName(char sep) {
  return sep == ',' ? "a decimal comma" : "a decimal point";
}

struct Seen {
  char sep = 0;
  size_t line = 0;
  std::string_view token;
};

std::string Mixed(const Seen& first, const Seen& second) {
  const std::string where = "line " + std::to_string(second.line) + ": '" + CutForMessage(second.token) + "'";
  // The same line and the same start pointer mean a single token holds both separators; for
  // "1.000,5" the point sets first, then the comma in that same token conflicts.
  if (first.line == second.line && first.token.data() == second.token.data()) {
    return where + " has both a decimal point and a decimal comma; a file uses one";
  }
  return where + " has " + SeparatorName(second.sep) + ", but line " + std::to_string(first.line) + " has " +
         SeparatorName(first.sep) + " ('" + CutForMessage(first.token) + "'); a file uses one";
}

}  // namespace

Parsed<char> FileDecimalSeparator(std::string_view text, char fallback) {
  Seen first;
  size_t line = 1;
  size_t pos = 0;
  while (pos < text.size()) {
    const char c = text[pos];
    if (c == '\n') {
      ++line;
      ++pos;
      continue;
    }
    if (IsBlank(c)) {
      ++pos;
      continue;
    }
    size_t end = pos;
    while (end < text.size() && text[end] != '\n' && !IsBlank(text[end])) ++end;
    const std::string_view token = text.substr(pos, end - pos);
    pos = end;
    if (!BeginsLikeNumber(token)) continue;
    // Both separators are tried on each token, so one that holds both is refused here.
    for (char sep : {'.', ','}) {
      if (token.find(sep) == std::string_view::npos) continue;
      const Seen seen{sep, line, token};
      if (first.sep == 0) {
        first = seen;
      } else if (first.sep != sep) {
        return {std::nullopt, Mixed(first, seen)};
      }
    }
  }
  return {first.sep != 0 ? first.sep : fallback, {}};
}

}  // namespace pidlab
