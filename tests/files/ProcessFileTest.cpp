// The mystery process file: settings back exactly, none of them readable in
// the text, a damaged or foreign file refused without quoting its content.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "files/ProcessFile.h"

namespace pidlab {
namespace {

TEST(ProcessFile, SettingsComeBackExactlyAndNeverShow) {
  for (const ProcessSettings& p :
       std::vector<ProcessSettings>{{1.234567, 3.456789, 0.789123, 0.612345, 0.0123457},
                                    {-2.5, 10, 0.001, 0, 0},
                                    {1e-7, 12345.678, 1e6, 99.95, 0.5}}) {
    const std::string text = FormatProcessFile(p);
    const Parsed<ProcessSettings> back = ParseProcessFile(text);
    ASSERT_TRUE(back) << back.message;
    EXPECT_EQ(back.value->km, p.km);
    EXPECT_EQ(back.value->T1, p.T1);
    EXPECT_EQ(back.value->T2, p.T2);
    EXPECT_EQ(back.value->tau, p.tau);
    EXPECT_EQ(back.value->sigma, p.sigma);
    // Past its heading the file is hex digits only: no number, no name.
    for (const char c : text.substr(text.find('\n') + 1))
      EXPECT_TRUE(c == '\n' || (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')) << text;
    EXPECT_EQ(text.find("km"), std::string::npos);
    // A file passed through an editor on another desktop keeps working.
    std::string crlf;
    for (const char c : text) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    EXPECT_TRUE(ParseProcessFile(crlf));
  }
}

TEST(ProcessFile, TheKindComesBackAndTheDefaultProcessWritesNoKind) {
  ProcessSettings p{1.5, 2, 0.5, 0.3, 0.01};
  EXPECT_EQ(ProcessSettingsText(p), "km=1.5\nT1=2\nT2=0.5\ntau=0.3\nsigma=0.01\n");
  p.kind = {ProcessKind::Integrating, 0.25, 1.75, 3, ValveKind::QuickOpening, 40};
  const Parsed<ProcessSettings> back = ParseProcessFile(FormatProcessFile(p));
  ASSERT_TRUE(back) << back.message;
  EXPECT_EQ(back.value->kind, p.kind);
  EXPECT_EQ(back.value->km, 1.5);
  // Every kind goes through the file.
  for (const ProcessKind k : kProcessKinds) {
    p.kind.kind = k;
    EXPECT_TRUE(ParseProcessFile(FormatProcessFile(p)));
  }
}

TEST(ProcessFile, DamagedOrForeignFilesAreRefusedWithoutTheirContent) {
  const std::string good = FormatProcessFile({1.234567, 3.456789, 0.789123, 0.612345, 0.0123457});
  std::vector<std::string> bad;
  for (const size_t at : {good.find('\n') + 1, good.size() / 2, good.size() - 2}) {
    std::string t = good;
    t[at] = t[at] == '0' ? '1' : '0';
    bad.push_back(t);
  }
  bad.push_back(good.substr(0, good.size() - 10) + "\n");
  bad.push_back(good + "zz\n");
  bad.push_back("pidlab process 1\n");
  bad.push_back("K 1.5\nTi 3\n");
  bad.push_back("");
  for (const std::string& t : bad) {
    const Parsed<ProcessSettings> p = ParseProcessFile(t);
    EXPECT_FALSE(p) << t;
    for (const char* v : {"1.234567", "3.456789", "0.789123", "0.612345", "0.0123457"})
      EXPECT_EQ(p.message.find(v), std::string::npos) << p.message;
  }
}

}  // namespace
}  // namespace pidlab
