#pragma once
// Locale-exact number texts. The decimal separator is always passed in: the
// window takes it from the operator's number settings, files and tests pass
// it explicitly. Nothing here goes through printf/strtod/iostreams, whose
// behaviour follows the C locale that Qt changes at start-up.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace pidlab {

// Result of a parse: a value, or the message to show the operator.
template <typename T>
struct Parsed {
  std::optional<T> value;
  std::string message;  // empty on success
  explicit operator bool() const { return value.has_value(); }
};

// The system's text of a real: 15 significant digits, trailing zeros dropped,
// fixed notation for 1e-4 <= |v| < 1e15, otherwise scientific ("1E-5", "1.5E20").
std::string FormatReal(double v, char decimal_sep);

// Optional sign, digits with at most one decimal separator, optional exponent
// with "E" or "e". Fails with "'<text>' is not a valid floating point value".
Parsed<double> ParseReal(std::string_view text, char decimal_sep);

// A number text is at most a few dozen characters; a message that quotes a
// longer text (a token of a file, an argument) shows only its start, so that
// a megabyte of input does not bury the message.
constexpr size_t kMaxQuotedText = 256;
// text itself, or its first kMaxQuotedText characters followed by "...": the
// dots show where it was cut and make the cut text fail to parse with either
// separator.
std::string CutForMessage(std::string_view text);

// Optional sign and decimal digits, within the 32-bit range.
// Fails with "'<text>' is not a valid integer value".
Parsed<int32_t> ParseInteger(std::string_view text);

// p significant digits after rounding v to a 32-bit float (variable list,
// step-test messages). p from 2 to 18.
std::string FormatGeneral(double v, int p, char decimal_sep);

// At most p significant digits and exactly d decimals, after rounding v to a
// 32-bit float; falls back to FormatGeneral(v, p) with more than p integer digits.
std::string FormatFixed(double v, int p, int d, char decimal_sep);

}  // namespace pidlab
