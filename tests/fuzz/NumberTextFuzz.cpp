// Invariant: ParseReal and ParseInteger either give a finite value or quote the
// whole text in their message, with either separator; every text FormatReal
// writes for a finite value parses back to that value within its 15 digits,
// and formatting the parsed value gives the same text again.

#include <cmath>
#include <cstring>
#include <string>

#include "engine/NumberText.h"
#include "tests/fuzz/FuzzCheck.h"

namespace {

using namespace pidlab;

void CheckRoundTrip(double v, char sep) {
  if (!std::isfinite(v)) return;
  const std::string text = FormatReal(v, sep);
  FUZZ_CHECK(text.size() <= 22);
  const Parsed<double> back = ParseReal(text, sep);
  FUZZ_CHECK(back);
  // 15 significant digits: the text is at most half a unit in the 15th digit,
  // 5e-15 of v, away from it, and the nearest real to the text is no farther.
  FUZZ_CHECK(std::fabs(*back.value - v) <= 1e-14 * std::fabs(v));
  FUZZ_CHECK(FormatReal(*back.value, sep) == text);
}

void CheckParse(std::string_view text, char sep) {
  const Parsed<double> real = ParseReal(text, sep);
  if (real) {
    FUZZ_CHECK(real.message.empty());
    FUZZ_CHECK(std::isfinite(*real.value));
    CheckRoundTrip(*real.value, sep);
  } else {
    FUZZ_CHECK(real.message == "'" + std::string(text) + "' is not a valid floating point value");
  }
  const Parsed<int32_t> integer = ParseInteger(text);
  if (integer) {
    FUZZ_CHECK(integer.message.empty());
    // An integer reads as the same real, and its real text reads back as it.
    const Parsed<double> as_real = ParseReal(text, sep);
    FUZZ_CHECK(as_real && *as_real.value == *integer.value);
    const Parsed<int32_t> again = ParseInteger(FormatReal(*integer.value, sep));
    FUZZ_CHECK(again && *again.value == *integer.value);
  } else {
    FUZZ_CHECK(integer.message == "'" + std::string(text) + "' is not a valid integer value");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text = pidlab::fuzz::AsText(data, size);
  CheckParse(text, '.');
  CheckParse(text, ',');

  // The first eight bytes as a 64-bit real reach values no short text gives
  // (subnormals, the largest finite values); the next two pick the digits of
  // the short texts of the variable list.
  if (size >= 8) {
    double v;
    std::memcpy(&v, data, sizeof v);
    CheckRoundTrip(v, '.');
    CheckRoundTrip(v, ',');
    const int p = size > 8 ? data[8] % 20 : 7;
    const int d = size > 9 ? data[9] % 20 : 2;
    // Non-finite values too: the listing must show something for them.
    FUZZ_CHECK(!pidlab::FormatGeneral(v, p, '.').empty());
    FUZZ_CHECK(!pidlab::FormatFixed(v, p, d, ',').empty());
  }
  return 0;
}
