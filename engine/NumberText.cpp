#include "engine/NumberText.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <system_error>

namespace pidlab {
namespace {

// All rounding works on the value's decimal expansion to this many significant
// digits, never on the exact binary value: the texts must come out the same
// whatever the platform's own conversions do with halfway cases.
constexpr int kExpansionDigits = 18;

// |value| = 0.d[0]d[1]...d[count-1] x 10^exp10 (count == 0: zero).
struct Decimal {
  bool negative = false;
  int exp10 = 0;
  int count = 0;
  char d[kExpansionDigits] = {};  // '0'..'9'

  bool IsZero() const { return count == 0; }
};

Decimal Expand(double v) {
  Decimal x;
  x.negative = std::signbit(v);
  if (v == 0.0) return x;  // negative zero included: it shows without sign
  // "d.ddddddddddddddddde-ddd" is at most 24 characters.
  char buf[32];
  const auto res =
      std::to_chars(buf, buf + sizeof buf, std::fabs(v), std::chars_format::scientific, kExpansionDigits - 1);
  const char* p = buf;
  x.d[0] = *p++;
  ++p;  // the '.'
  for (int i = 1; i < kExpansionDigits; ++i) x.d[i] = *p++;
  ++p;  // the 'e'
  int exponent = 0;
  std::from_chars(p[0] == '+' ? p + 1 : p, res.ptr, exponent);
  x.exp10 = exponent + 1;
  x.count = kExpansionDigits;
  while (x.count > 0 && x.d[x.count - 1] == '0') --x.count;
  return x;
}

// Rounds to n significant digits (1 <= n), halves away from zero: the sign
// is kept aside, so rounding the magnitude up on a next digit >= 5 is exactly
// that. Trailing zeros are dropped afterwards.
void RoundTo(Decimal& x, int n) {
  if (n < x.count) {
    const bool up = x.d[n] >= '5';
    x.count = n;
    if (up) {
      int i = n - 1;
      while (i >= 0 && x.d[i] == '9') {
        x.d[i] = '0';
        --i;
      }
      if (i >= 0) {
        ++x.d[i];
      } else {  // all nines: 0.999.. x 10^E became 0.1 x 10^(E+1)
        x.d[0] = '1';
        x.count = 1;
        ++x.exp10;
      }
    }
  }
  while (x.count > 0 && x.d[x.count - 1] == '0') --x.count;
}

// Texts of the non-finite values; a parse never produces them, but a
// formatter must still show something for them.
bool NonFinite(double v, std::string& out) {
  if (std::isnan(v)) {
    out = "NAN";
  } else if (std::isinf(v)) {
    out = v < 0 ? "-INF" : "INF";
  } else {
    return false;
  }
  return true;
}

// The value the short texts show: v taken to a 32-bit float and back. A value
// that rounds beyond the float range would become infinite (and the
// conversion is undefined in the language), so it is shown with its 64-bit
// value instead. Up to half a float unit above the largest float, rounding
// still gives the largest float, so those values show it.
double ThroughFloat(double v) {
  constexpr double kHalfUnitAboveMax =
      static_cast<double>(std::numeric_limits<float>::max()) + 0x1p103;  // exact in 64 bits
  if (!(std::fabs(v) < kHalfUnitAboveMax)) return v;
  return static_cast<double>(static_cast<float>(v));
}

// Writes an already rounded value in the shortest notation: fixed for
// -3 <= E <= max_fixed_exp, scientific otherwise. At most 18 digits, so a
// small buffer covers every case without touching the heap beyond the result.
std::string WriteGeneral(const Decimal& x, int max_fixed_exp, char sep) {
  if (x.IsZero()) return "0";
  char buf[48];
  char* p = buf;
  if (x.negative) *p++ = '-';
  if (x.exp10 >= -3 && x.exp10 <= max_fixed_exp) {
    if (x.exp10 <= 0) {
      *p++ = '0';
      *p++ = sep;
      for (int i = x.exp10; i < 0; ++i) *p++ = '0';
      for (int i = 0; i < x.count; ++i) *p++ = x.d[i];
    } else {
      for (int i = 0; i < x.exp10; ++i) *p++ = i < x.count ? x.d[i] : '0';
      if (x.count > x.exp10) {
        *p++ = sep;
        for (int i = x.exp10; i < x.count; ++i) *p++ = x.d[i];
      }
    }
  } else {
    *p++ = x.d[0];
    if (x.count > 1) {
      *p++ = sep;
      for (int i = 1; i < x.count; ++i) *p++ = x.d[i];
    }
    *p++ = 'E';
    p = std::to_chars(p, buf + sizeof buf, x.exp10 - 1).ptr;
  }
  return std::string(buf, p);
}

// The contract is 2 <= p <= 18; anything else is brought into the range the
// 18-digit expansion can serve rather than refused.
int ClampPrecision(int p) {
  return std::clamp(p, 1, kExpansionDigits);
}

std::string FloatMessage(std::string_view text) {
  std::string m;
  m.reserve(text.size() + 40);
  m += '\'';
  m += text;
  m += "' is not a valid floating point value";
  return m;
}

std::string IntegerMessage(std::string_view text) {
  std::string m;
  m.reserve(text.size() + 32);
  m += '\'';
  m += text;
  m += "' is not a valid integer value";
  return m;
}

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

// FormatReal rounds the largest double up to "1.79769313486232E308", which
// lies above it. Such a text is read back as the largest double, so that every
// text we write can be read again; a value beyond that rounding still
// overflows. value_exp10 is E for a value 0.ddd x 10^E.
bool WithinRoundedMax(const char* begin, const char* end, char decimal_sep, long long value_exp10) {
  constexpr std::string_view kRoundedMax = "179769313486232";  // x 10^309 as 0.ddd
  if (value_exp10 != 309) return false;
  std::string_view digits_left = kRoundedMax;
  bool significant = false;
  for (const char* p = begin; p != end && *p != 'E' && *p != 'e'; ++p) {
    if (*p == decimal_sep) continue;
    if (*p != '0') significant = true;
    if (!significant) continue;
    if (digits_left.empty()) {
      if (*p != '0') return false;  // a non-zero digit beyond the rounded maximum
      continue;
    }
    if (*p != digits_left.front()) return *p < digits_left.front();
    digits_left.remove_prefix(1);
  }
  return true;
}

}  // namespace

std::string FormatReal(double v, char decimal_sep) {
  std::string out;
  if (NonFinite(v, out)) return out;
  Decimal x = Expand(v);
  RoundTo(x, 15);
  return WriteGeneral(x, 15, decimal_sep);
}

std::string FormatGeneral(double v, int p, char decimal_sep) {
  std::string out;
  if (NonFinite(v, out)) return out;
  p = ClampPrecision(p);
  Decimal x = Expand(ThroughFloat(v));
  RoundTo(x, p);
  return WriteGeneral(x, p, decimal_sep);
}

std::string FormatFixed(double v, int p, int d, char decimal_sep) {
  std::string out;
  if (NonFinite(v, out)) return out;
  p = ClampPrecision(p);
  d = std::max(d, 0);
  const double value = ThroughFloat(v);
  Decimal x = Expand(value);

  if (!x.IsZero()) {
    // Digits up to the d-th decimal, in 64 bits so that no d can overflow.
    const long long positions = static_cast<long long>(x.exp10) + d;
    if (positions < 0) {
      x = Decimal{};  // too small to reach the last decimal: plain zero
    } else if (positions == 0) {
      // The first digit sits right behind the last decimal: it either makes
      // one unit of that decimal or vanishes; the sign stays in both cases so
      // that a small negative value still reads as negative.
      const bool unit = x.d[0] >= '5';
      x.count = unit ? 1 : 0;
      x.d[0] = '1';
      x.exp10 = 1 - d;
    } else {
      RoundTo(x, static_cast<int>(std::min<long long>(positions, p)));
      if (x.exp10 > p) return FormatGeneral(value, p, decimal_sep);
    }
  } else {
    x.negative = false;
  }

  const int int_digits = std::max(x.exp10, 0);
  out.reserve(static_cast<size_t>(x.negative) + std::max(int_digits, 1) +
              (d > 0 ? 1 + static_cast<size_t>(d) : 0));
  if (x.negative) out += '-';
  if (x.IsZero() || int_digits == 0) {
    out += '0';
  } else {
    for (int i = 0; i < int_digits; ++i) out += i < x.count ? x.d[i] : '0';
  }
  if (d > 0) {
    out += decimal_sep;
    // Decimal k (1-based) is digit exp10 - 1 + k of the expansion.
    for (long long k = 1; k <= d; ++k) {
      const long long i = static_cast<long long>(x.exp10) - 1 + k;
      out += (i >= 0 && i < x.count) ? x.d[i] : '0';
    }
  }
  return out;
}

Parsed<double> ParseReal(std::string_view text, char decimal_sep) {
  Parsed<double> r;
  const char* const begin = text.data();
  const char* const end = begin + text.size();
  const char* p = begin;

  bool negative = false;
  if (p != end && (*p == '+' || *p == '-')) negative = *p++ == '-';
  const char* const number = p;

  // Mantissa. Besides validating, note where the first non-zero digit stands
  // relative to the separator: that tells an underflow from an overflow when
  // the conversion reports the value out of range.
  int mantissa_digits = 0;
  bool seen_sep = false;
  bool seen_nonzero = false;
  long long magnitude = 0;  // value is below 10^(magnitude + exponent)
  for (; p != end; ++p) {
    if (IsDigit(*p)) {
      ++mantissa_digits;
      if (*p != '0') seen_nonzero = true;
      if (!seen_sep && seen_nonzero) ++magnitude;
      if (seen_sep && !seen_nonzero) --magnitude;
    } else if (*p == decimal_sep && !seen_sep) {
      seen_sep = true;
    } else {
      break;
    }
  }
  if (mantissa_digits == 0) {
    r.message = FloatMessage(text);
    return r;
  }

  long long exponent = 0;
  if (p != end && (*p == 'E' || *p == 'e')) {
    ++p;
    bool exp_negative = false;
    if (p != end && (*p == '+' || *p == '-')) exp_negative = *p++ == '-';
    const char* const exp_digits = p;
    for (; p != end && IsDigit(*p); ++p) {
      // Saturate: anything this large is out of range either way.
      exponent = std::min(exponent * 10 + (*p - '0'), 1'000'000'000LL);
    }
    if (p == exp_digits) {
      r.message = FloatMessage(text);
      return r;
    }
    if (exp_negative) exponent = -exponent;
  }
  if (p != end) {
    r.message = FloatMessage(text);
    return r;
  }

  // The conversion wants '.' and no leading '+'. Short texts, the usual
  // case, are rewritten on the stack.
  char small[64];
  std::string large;
  const char* conv_begin = number;
  const char* conv_end = end;
  if (decimal_sep != '.' && seen_sep) {
    const size_t n = static_cast<size_t>(end - number);
    char* dst = small;
    if (n > sizeof small) {
      large.resize(n);
      dst = large.data();
    }
    std::copy(number, end, dst);
    std::replace(dst, dst + n, decimal_sep, '.');
    conv_begin = dst;
    conv_end = dst + n;
  }

  double magnitude_value = 0.0;
  const auto res = std::from_chars(conv_begin, conv_end, magnitude_value, std::chars_format::general);
  if (res.ec == std::errc::result_out_of_range && seen_nonzero && magnitude + exponent <= 0) {
    magnitude_value = 0.0;  // underflow: zero, keeping the sign below
  } else if (res.ec == std::errc::result_out_of_range &&
             WithinRoundedMax(number, end, decimal_sep, magnitude + exponent)) {
    magnitude_value = std::numeric_limits<double>::max();
  } else if (res.ec != std::errc() || res.ptr != conv_end || !std::isfinite(magnitude_value)) {
    r.message = FloatMessage(text);
    return r;
  }
  r.value = negative ? -magnitude_value : magnitude_value;
  return r;
}

std::string CutForMessage(std::string_view text) {
  std::string cut(text.substr(0, kMaxQuotedText));
  if (text.size() > kMaxQuotedText) cut += "...";
  return cut;
}

Parsed<int32_t> ParseInteger(std::string_view text) {
  Parsed<int32_t> r;
  const char* p = text.data();
  const char* const end = p + text.size();
  bool negative = false;
  if (p != end && (*p == '+' || *p == '-')) negative = *p++ == '-';
  if (p == end) {
    r.message = IntegerMessage(text);
    return r;
  }
  // Accumulate the magnitude; one past INT32_MAX is allowed for the minimum.
  const long long limit = static_cast<long long>(std::numeric_limits<int32_t>::max()) + (negative ? 1 : 0);
  long long magnitude = 0;
  for (; p != end; ++p) {
    if (!IsDigit(*p)) {
      r.message = IntegerMessage(text);
      return r;
    }
    magnitude = magnitude * 10 + (*p - '0');
    if (magnitude > limit) {
      r.message = IntegerMessage(text);
      return r;
    }
  }
  r.value = static_cast<int32_t>(negative ? -magnitude : magnitude);
  return r;
}

}  // namespace pidlab
