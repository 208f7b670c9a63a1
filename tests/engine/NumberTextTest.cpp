#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "engine/NumberText.h"

namespace pidlab {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// The expected texts below are written with a point; every formatting case is
// also run with a comma to show the separator is the argument and nothing else.
std::string WithComma(std::string s) {
  for (char& c : s) {
    if (c == '.') c = ',';
  }
  return s;
}

// Significant digits of a text: leading zeros and the exponent do not count.
int SignificantDigits(const std::string& s) {
  int n = 0;
  for (char c : s) {
    if (c == 'E') break;
    if (c >= '1' && c <= '9') ++n;
    if (c == '0' && n > 0) ++n;
  }
  return n;
}

struct RealCase {
  double value;
  const char* text;
};

TEST(FormatReal, Texts) {
  const RealCase cases[] = {
      // Fixed range 0.0001 <= |v| < 1e15, trailing zeros dropped.
      {0.0, "0"},
      {-0.0, "0"},
      {2.0, "2"},
      {0.1, "0.1"},
      {0.0001, "0.0001"},
      {1e8, "100000000"},
      {-2.5, "-2.5"},
      {0.00012345, "0.00012345"},
      {999999999999999.0, "999999999999999"},
      {12345678901234.5, "12345678901234.5"},
      // 15 significant digits hide the binary noise.
      {0.1 + 0.2, "0.3"},
      {1.0 / 3.0, "0.333333333333333"},
      {2.0 / 3.0, "0.666666666666667"},
      {-2.0 / 3.0, "-0.666666666666667"},
      // Scientific outside the range; exponent without '+' or leading zeros.
      {1e-5, "1E-5"},
      {-1e-5, "-1E-5"},
      {1.5e20, "1.5E20"},
      {1e15, "1E15"},
      {0.00009999, "9.999E-5"},
      {123456789012345678.0, "1.23456789012346E17"},
      {1.7976931348623157e308, "1.79769313486232E308"},
      {std::numeric_limits<double>::denorm_min(), "4.94065645841247E-324"},
      // The notation follows the rounded value: both of these cross a boundary.
      {999999999999999.5, "1E15"},
      {0.000099999999999999995, "0.0001"},
      {0.0000999999999999999, "9.99999999999999E-5"},
      // Halves away from zero, also for negatives (half-to-even would differ).
      {123456789012344.5, "123456789012345"},
      {-123456789012344.5, "-123456789012345"},
      {1234567890123445.0, "1.23456789012345E15"},
      {-1234567890123445.0, "-1.23456789012345E15"},
      // The half is judged on the 18-digit expansion, 10.63014581273464997..,
      // which reads 10.6301458127346500: it rounds up although the exact
      // binary value lies below the half.
      {std::sqrt(113.0), "10.6301458127347"},
      {-std::sqrt(113.0), "-10.6301458127347"},
      // Values no parse yields, but which must still show.
      {kNaN, "NAN"},
      {kInf, "INF"},
      {-kInf, "-INF"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(FormatReal(c.value, '.'), c.text);
    EXPECT_EQ(FormatReal(c.value, ','), WithComma(c.text));
  }
}

struct GeneralCase {
  double value;
  int p;
  const char* text;
};

TEST(FormatGeneral, Texts) {
  const GeneralCase cases[] = {
      {2.0, 6, "2"},
      {0.0, 7, "0"},
      {-0.0, 7, "0"},
      {-2.5, 7, "-2.5"},
      {1.0 / 3.0, 7, "0.3333333"},
      // The 32-bit step is invisible at few digits...
      {0.1, 5, "0.1"},
      {2.0 * 100 * 0.2, 7, "40"},
      // ...but shows when enough digits are asked for.
      {0.1, 18, "0.100000001490116119"},
      {16777217.0, 9, "16777216"},
      // Fixed up to p integer digits, then scientific with p digits.
      {12345.6, 5, "12346"},
      {123456.7, 5, "1.2346E5"},
      {99999.7, 5, "1E5"},
      {2.3e8, 5, "2.3E8"},
      {5e-4, 7, "0.0005"},
      {5e-5, 7, "5E-5"},
      {1.5e-5, 5, "1.5E-5"},
      {-1.5e-5, 5, "-1.5E-5"},
      // 1e-4 as a float is 9.99999997e-5; seven digits round it back up.
      {1e-4, 7, "0.0001"},
      // Halves away from zero (exact halves as floats).
      {0.125, 2, "0.13"},
      {-0.125, 2, "-0.13"},
      {2.25, 2, "2.3"},
      {-2.25, 2, "-2.3"},
      // The float 0.617999970912933349609375 has the 18-digit expansion
      // 0.617999970912933350, a half at 16 digits.
      {0.618, 16, "0.6179999709129334"},
      // Largest float; beyond it the 64-bit value is shown, not infinity.
      {3.4028234663852886e38, 9, "3.40282347E38"},
      // Just above it, the 32-bit rounding still gives the largest float...
      {std::nextafter(3.4028234663852886e38, 1e39), 7, "3.402823E38"},
      {3.4028235677973366e38 - 1e23, 7, "3.402823E38"},
      {-3.4028235e38, 7, "-3.402823E38"},
      // ...from half a float unit above it on, the 64-bit value is shown.
      {3.4028235677973366e38, 9, "3.40282357E38"},
      {1e39, 5, "1E39"},
      {-1.234567e300, 4, "-1.235E300"},
      // Below the float range the value becomes zero, shown without sign.
      {1e-50, 5, "0"},
      {-1e-50, 5, "0"},
      {kNaN, 5, "NAN"},
      {kInf, 5, "INF"},
      {-kInf, 5, "-INF"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.text) + " p=" + std::to_string(c.p));
    EXPECT_EQ(FormatGeneral(c.value, c.p, '.'), c.text);
    EXPECT_EQ(FormatGeneral(c.value, c.p, ','), WithComma(c.text));
  }
}

struct FixedCase {
  double value;
  int p;
  int d;
  const char* text;
};

TEST(FormatFixed, Texts) {
  const FixedCase cases[] = {
      // Exactly d decimals, padded with zeros.
      {2.0, 6, 3, "2.000"},
      {2.5, 5, 2, "2.50"},
      {0.0, 6, 1, "0.0"},
      {-0.0, 6, 3, "0.000"},
      {123456.0, 6, 1, "123456.0"},
      {1.0 / 3.0, 5, 2, "0.33"},
      // p limits the digits: the last decimals become zeros.
      {12.3456789, 6, 5, "12.34570"},
      {-12.3456789, 6, 5, "-12.34570"},
      {12.5, 2, 3, "13.000"},
      {95.5, 2, 1, "96.0"},
      // The float of 2.345 lies above the half; the double lies below.
      {2.345, 5, 2, "2.35"},
      {-2.345, 5, 2, "-2.35"},
      {0.125, 5, 2, "0.13"},
      {-0.125, 5, 2, "-0.13"},
      // First digit beyond the last decimal: zero without sign.
      {-1e-6, 6, 5, "0.00000"},
      {1e-6, 6, 5, "0.00000"},
      // First digit right behind the last decimal: one unit or zero,
      // keeping the sign either way.
      {-4e-6, 6, 5, "-0.00000"},
      {4e-6, 6, 5, "0.00000"},
      {-6e-6, 6, 5, "-0.00001"},
      {6e-6, 6, 5, "0.00001"},
      {0.0005, 6, 3, "0.001"},
      {-0.00051, 6, 3, "-0.001"},
      {0.00049, 6, 3, "0.000"},
      {-0.3, 5, 0, "-0"},
      {0.7, 5, 0, "1"},
      // No decimals: no separator.
      {2.5, 5, 0, "3"},
      {-2.5, 5, 0, "-3"},
      // A carry adds an integer digit.
      {999.996, 6, 2, "1000.00"},
      {-999.996, 6, 2, "-1000.00"},
      // More than p integer digits, before or after rounding: FormatGeneral.
      {1234567.0, 6, 1, "1.23457E6"},
      {999999.7, 6, 1, "1E6"},
      {1e39, 5, 2, "1E39"},
      {kNaN, 6, 2, "NAN"},
      {-kInf, 6, 2, "-INF"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.text) + " p=" + std::to_string(c.p) + " d=" + std::to_string(c.d));
    EXPECT_EQ(FormatFixed(c.value, c.p, c.d, '.'), c.text);
    EXPECT_EQ(FormatFixed(c.value, c.p, c.d, ','), WithComma(c.text));
  }
}

TEST(ParseReal, AcceptsTheGrammar) {
  const std::string tiny = "0." + std::string(400, '0') + "1";
  const std::string long_comma = "0,1" + std::string(100, '0');
  const struct {
    std::string text;
    char sep;
    double value;
  } cases[] = {
      {"2", '.', 2.0},
      {"-2.5", '.', -2.5},
      {"+2.5", '.', 2.5},
      {"5.", '.', 5.0},
      {".5", '.', 0.5},
      {"-.5", '.', -0.5},
      {"007", '.', 7.0},
      {"1e3", '.', 1000.0},
      {"1E-3", '.', 0.001},
      {"1.5E+20", '.', 1.5e20},
      {"0.1", '.', 0.1},
      {"2,5", ',', 2.5},
      {"-0,001", ',', -0.001},
      {"1,5e2", ',', 150.0},
      {",5", ',', 0.5},
      {long_comma, ',', 0.1},
      {"1.7976931348623157e308", '.', 1.7976931348623157e308},
      {"4.9e-324", '.', std::numeric_limits<double>::denorm_min()},
      // Underflow is no error: the value is zero.
      {"1e-400", '.', 0.0},
      {tiny, '.', 0.0},
      {"1e-99999999999999999999", '.', 0.0},
      {"1" + std::string(400, '0') + "e-400", '.', 1.0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const auto r = ParseReal(c.text, c.sep);
    ASSERT_TRUE(r);
    EXPECT_EQ(*r.value, c.value);
    EXPECT_TRUE(r.message.empty());
  }
}

TEST(ParseReal, SignOfZeroIsKept) {
  EXPECT_FALSE(std::signbit(*ParseReal("0", '.').value));
  EXPECT_TRUE(std::signbit(*ParseReal("-0", '.').value));
  EXPECT_FALSE(std::signbit(*ParseReal("1e-400", '.').value));
  EXPECT_TRUE(std::signbit(*ParseReal("-1e-400", ',').value));
}

TEST(ParseReal, RejectsEverythingElseWithTheMessage) {
  const struct {
    std::string text;
    char sep;
  } cases[] = {
      {"", '.'},
      {"abc", '.'},
      {"-", '.'},
      {"+", '.'},
      {".", '.'},
      {",", ','},
      {"-.", '.'},
      // The other separator is not a separator: files written with a decimal
      // comma must not load silently wrong in a point setting, nor vice versa.
      {"1,5", '.'},
      {"1.5", ','},
      {"1.2.3", '.'},
      {"1,2,3", ','},
      {"1e", '.'},
      {"1e+", '.'},
      {"1e-", '.'},
      {"e5", '.'},
      {".e5", '.'},
      {"1e5.5", '.'},
      {"1e5e5", '.'},
      {"--1", '.'},
      {"+-1", '.'},
      {" 1", '.'},
      {"1 ", '.'},
      {"1\t", '.'},
      {"inf", '.'},
      {"-INF", '.'},
      {"infinity", '.'},
      {"nan", '.'},
      {"0x10", '.'},
      {"1_000", '.'},
      {"1'000", '.'},
      {std::string("1\0", 2), '.'},
      // Overflow is an error, never an infinite value.
      {"1e400", '.'},
      {"-1e400", '.'},
      {"1.79769313486233e308", '.'},  // beyond what 15-digit rounding of the largest double gives
      {"1" + std::string(400, '0'), '.'},
      {"1e99999999999999999999", '.'},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const auto r = ParseReal(c.text, c.sep);
    EXPECT_FALSE(r);
    EXPECT_FALSE(r.value.has_value());
    EXPECT_EQ(r.message, "'" + c.text + "' is not a valid floating point value");
  }
  EXPECT_EQ(ParseReal("abc", '.').message, "'abc' is not a valid floating point value");
}

TEST(ParseInteger, AcceptsSignedDecimalsWithin32Bits) {
  const struct {
    const char* text;
    int32_t value;
  } cases[] = {
      {"0", 0},
      {"-0", 0},
      {"42", 42},
      {"+42", 42},
      {"-42", -42},
      {"007", 7},
      {"2147483647", std::numeric_limits<int32_t>::max()},
      {"-2147483648", std::numeric_limits<int32_t>::min()},
      {"+0002147483647", std::numeric_limits<int32_t>::max()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const auto r = ParseInteger(c.text);
    ASSERT_TRUE(r);
    EXPECT_EQ(*r.value, c.value);
    EXPECT_TRUE(r.message.empty());
  }
}

TEST(ParseInteger, RejectsEverythingElseWithTheMessage) {
  const std::string cases[] = {
      "",
      "-",
      "+",
      "2147483648",
      "-2147483649",
      "99999999999999999999",
      "1.0",
      "1,0",
      "1e3",
      " 1",
      "1 ",
      "abc",
      "--1",
      "0x10",
      "1.",
      "1_000",
      std::string("1\0", 2),
  };
  for (const auto& text : cases) {
    SCOPED_TRACE(text);
    const auto r = ParseInteger(text);
    EXPECT_FALSE(r);
    EXPECT_EQ(r.message, "'" + text + "' is not a valid integer value");
  }
  EXPECT_EQ(ParseInteger("1.0").message, "'1.0' is not a valid integer value");
}

// Doubles of random magnitude and sign, plus arbitrary finite bit patterns.
std::vector<double> RandomDoubles(size_t n) {
  std::mt19937_64 rng(20240611);
  std::uniform_real_distribution<double> mantissa(1.0, 10.0);
  std::uniform_int_distribution<int> exponent(-40, 40);
  std::vector<double> values;
  values.reserve(n);
  while (values.size() < n) {
    double v;
    if (values.size() % 4 == 3) {
      const uint64_t bits = rng();
      std::memcpy(&v, &bits, sizeof v);
      if (!std::isfinite(v)) continue;
    } else {
      v = mantissa(rng) * std::pow(10.0, exponent(rng));
      if (rng() & 1) v = -v;
    }
    values.push_back(v);
  }
  return values;
}

// Any double: the text has at most 15 digits, reads back within half a unit
// of the 15th digit, and that value writes the same text again.
TEST(FormatRealRoundTrip, TextIsStable) {
  for (double v : RandomDoubles(20000)) {
    for (char sep : {'.', ','}) {
      const std::string text = FormatReal(v, sep);
      SCOPED_TRACE(text);
      EXPECT_LE(SignificantDigits(text), 15);
      const auto back = ParseReal(text, sep);
      ASSERT_TRUE(back);
      EXPECT_LE(std::fabs(*back.value - v), 5.2e-15 * std::fabs(v));
      EXPECT_EQ(FormatReal(*back.value, sep), text);
    }
  }
}

// A double that is the nearest to a decimal of at most 15 digits comes back
// exactly: the parameter and step-test files lose nothing a person typed.
TEST(FormatRealRoundTrip, FifteenDigitValuesReadBackExactly) {
  for (double v : RandomDoubles(20000)) {
    char buf[64];
    const auto end = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific, 14).ptr;
    double v15 = 0.0;
    std::from_chars(buf, end, v15);
    for (char sep : {'.', ','}) {
      const auto back = ParseReal(FormatReal(v15, sep), sep);
      ASSERT_TRUE(back);
      EXPECT_EQ(*back.value, v15) << FormatReal(v15, sep);
    }
  }
}

// Every text FormatReal writes must read back, also at the ends of the double
// range, where 15-digit rounding lifts the largest double above itself.
TEST(FormatRealRoundTrip, RangeEndsReadBack) {
  constexpr double kMax = std::numeric_limits<double>::max();
  const double cases[] = {kMax,
                          -kMax,
                          std::nextafter(kMax, 0.0),
                          1.797693134862315e308,
                          1.7976931348623149e308,
                          std::numeric_limits<double>::denorm_min(),
                          -std::numeric_limits<double>::denorm_min(),
                          std::numeric_limits<double>::min(),
                          9.99999999999999e307,
                          1e308};
  for (double v : cases) {
    for (char sep : {'.', ','}) {
      const std::string text = FormatReal(v, sep);
      SCOPED_TRACE(text);
      const auto back = ParseReal(text, sep);
      ASSERT_TRUE(back) << back.message;
      EXPECT_LE(std::fabs(*back.value - v), 5.2e-15 * std::fabs(v));
      EXPECT_EQ(std::signbit(*back.value), std::signbit(v));
      EXPECT_EQ(FormatReal(*back.value, sep), text);
    }
  }
  EXPECT_EQ(*ParseReal("1.79769313486232E308", '.').value, kMax);
  EXPECT_EQ(*ParseReal("-0,179769313486232e309", ',').value, -kMax);
  EXPECT_EQ(*ParseReal("179769313486232000E291", '.').value, kMax);
}

// Only the rounding excess is taken as the largest double: true overflow is
// still refused with the conversion message.
TEST(ParseReal, RefusesOverflowBeyondTheRoundedMaximum) {
  for (const char* text : {"1.79769313486233E308", "1.797693134862320001E308", "1.8E308", "1E309",
                           "-1.79769313486232000000001e308", "17976931348623201E292"}) {
    const auto r = ParseReal(text, '.');
    EXPECT_FALSE(r) << text;
    EXPECT_EQ(r.message, std::string("'") + text + "' is not a valid floating point value");
  }
}

// Nine significant digits identify every float, so the 32-bit text of any
// float in range reads back to that float.
TEST(FormatGeneralRoundTrip, NineDigitsIdentifyTheFloat) {
  std::mt19937 rng(7);
  for (int i = 0; i < 20000; ++i) {
    const uint32_t bits = rng();
    float f;
    std::memcpy(&f, &bits, sizeof f);
    if (!std::isfinite(f)) continue;
    const std::string text = FormatGeneral(f, 9, ',');
    const auto back = ParseReal(text, ',');
    ASSERT_TRUE(back) << text;
    EXPECT_EQ(static_cast<float>(*back.value), f) << text;
  }
}

}  // namespace
}  // namespace pidlab
