// The decimal separator of a file, decided from its number fields.
#include <gtest/gtest.h>

#include <string>

#include "files/FileSeparator.h"

namespace pidlab {
namespace {

// Each case pairs a file's text with the separator the desktop would use. The separator found in
// the file's numbers wins over it, and the fallback is returned only when no number has one, as in
// the whole-number and empty cases.
TEST(FileDecimalSeparator, FilesFromEitherDesktopAndMixedOnes) {
  struct Case {
    const char* what;
    std::string text;
    char fallback;
    // Checked only for accepted cases; refused cases leave it 0.
    char sep;             // when accepted
    std::string message;  // when refused
  } const cases[] = {
      {"point desktop's step test", "0 0 0 \n0 0.25 1 \n0.1 0.5 1 \n", ',', '.', ""},
      {"comma desktop's step test", "0 0 0 \r\n0 0,25 1 \r\n0,1 0,5 1 \r\n", '.', ',', ""},
      {"comma desktop's parameter set", "K 2,5\nTi 2\nTd 0,5\nh 0,1\nSimulation 0\n", '.', ',', ""},
      {"keys and words play no part", "ref_low 1\nnote a.b,c\nTd 0,5\n", '.', ',', ""},
      {"whole numbers read either way", "K 2\nTi 3\n0 1 1E-5\n", ',', ',', ""},
      {"empty", "", '.', '.', ""},
      {"signs and a bare separator", "-,5 +0,5 ,25\n", '.', ',', ""},
      {"point then comma", "0 0 0\n0 0.25 1\n\n0,1 0,5 1\n", '.', 0,
       "line 4: '0,1' has a decimal comma, but line 2 has a decimal point ('0.25'); a file uses one"},
      {"comma then point in a parameter set", "K 2,5\nTi 2\nTd 0.5\n", ',', 0,
       "line 3: '0.5' has a decimal point, but line 1 has a decimal comma ('2,5'); a file uses one"},
      {"both in one number", "0 0 0\n1 1.000,5 1\n", '.', 0,
       "line 2: '1.000,5' has both a decimal point and a decimal comma; a file uses one"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Parsed<char> sep = FileDecimalSeparator(c.text, c.fallback);
    // Compared on every case, so an accepted file must also bring an empty message.
    EXPECT_EQ(sep.message, c.message);
    if (c.message.empty()) {
      // As an assertion, a failure here ends the whole test, so the value of a refused result is
      // never read.
      ASSERT_TRUE(sep);
      EXPECT_EQ(*sep.value, c.sep);
    }
  }
}

}  // namespace
}  // namespace pidlab
