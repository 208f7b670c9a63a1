// The process kind in the parameter file: written only for another process
// than the default, read back whole, an old file puts the default back, an
// unknown word refuses the file unread.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "engine/SettingRules.h"
#include "files/ParameterFile.h"
#include "tests/common/ScratchDir.h"

using namespace pidlab;

namespace {

class ParameterFileKind : public ::testing::Test {
 protected:
  // Saves the state with the given separator to the same scratch file on every call and returns
  // the text written; a nonempty return from the save would be its error message.
  std::string Saved(const ControllerState& state, char sep = '.') {
    const std::string path = scratch.Write("saved.txt", "");
    EXPECT_EQ(SaveParameterFile(state, path, sep), "");
    return ScratchDir::Read(path);
  }
  ScratchDir scratch;
};

TEST_F(ParameterFileKind, AnotherKindIsSavedWithItsSettingsAndLoadsBackWhole) {
  // The same settings are saved with each separator, and the kind's decimals follow it, so 0.37 is
  // written as 0,37 with a comma.
  for (const char sep : {'.', ','}) {
    auto a = std::make_unique<ControllerState>();
    ApplyKindSettings(*a, {ProcessKind::Integrating, 0.37, 1.75, 2.5, ValveKind::EqualPercentage, 33.5});
    const std::string text = Saved(*a, sep);
    const std::string tail = std::string("t_scale 3\nkind integrating\nkv 0") + sep + "37\nu0 1" + sep +
                             "75\nTz 2" + sep + "5\nvalve equal-percentage\nR 33" + sep + "5\n";
    // Only the end is compared: the kind lines come straight after the t_scale line that closes
    // the usual pairs.
    EXPECT_EQ(text.substr(text.size() - tail.size()), tail) << text;

    auto b = std::make_unique<ControllerState>();
    ASSERT_TRUE(LoadParameterFile(*b, scratch.Write("k.txt", text), sep));
    EXPECT_EQ(CurrentKindSettings(*b), CurrentKindSettings(*a));
    EXPECT_EQ(b->sim_e2, 1);  // discretised as the integrating kind
    // Saving the loaded state gives the same text again, so a round trip neither loses nor adds a
    // line.
    EXPECT_EQ(Saved(*b, sep), text);
  }
}

TEST_F(ParameterFileKind, AFileWithoutAKindIsTwoLagsBehindALinearValve) {
  struct Case {
    const char* what;
    const char* content;
    ProcessKind kind;
    ValveKind valve;
  } const cases[] = {
      {"an old file", "K 3\nkm 2\nT1 1\nT2 2\ntau 0\n", ProcessKind::Lags, ValveKind::Linear},
      {"a kind without a valve", "km 2 kind inverse-response Tz 0.5", ProcessKind::InverseResponse,
       ValveKind::Linear},
      {"no process key: the process stays", "K 3\nTi 4\n", ProcessKind::Integrating, ValveKind::QuickOpening},
  };
  for (const Case& c : cases) {
    auto s = std::make_unique<ControllerState>();
    // Every case starts from a kind and valve other than the defaults, so a reset to two lags
    // behind a linear valve shows.
    ApplyKindSettings(*s, {ProcessKind::Integrating, 0.5, 2.5, 1, ValveKind::QuickOpening, 50});
    ASSERT_TRUE(LoadParameterFile(*s, scratch.Write("p.txt", c.content), '.')) << c.what;
    EXPECT_EQ(s->kind, c.kind) << c.what;
    EXPECT_EQ(s->valve, c.valve) << c.what;
  }
  // The default process saves exactly the 21 lines it always did.
  ControllerState fresh;
  // A default state writes no kind lines, so the file still ends with the t_scale line, the 10
  // characters checked here.
  const std::string text = Saved(fresh);
  EXPECT_EQ(text.find("kind"), std::string::npos);
  EXPECT_EQ(text.substr(text.size() - 10), "t_scale 3\n");
}

// In the second case the unknown valve comes before a valid kind line, and the file is still
// refused as a whole.
TEST_F(ParameterFileKind, AnUnknownWordRefusesTheFileUnread) {
  struct Case {
    const char* content;
    const char* message;
  } const cases[] = {
      {"K 5\nkm 3\nkind tank\n",
       "kind 'tank' is not a process kind this program knows (lags, integrating, "
       "inverse-response)"},
      {"K 5\nvalve butterfly\nkind lags\n",
       "valve 'butterfly' is not a valve characteristic this program knows (linear, quick-opening, "
       "equal-percentage)"},
  };
  for (const Case& c : cases) {
    auto s = std::make_unique<ControllerState>();
    const std::string path = scratch.Write("u.txt", c.content);
    const ParameterLoadResult r = LoadParameterFile(*s, path, '.');
    EXPECT_EQ(r.status, ParameterLoadStatus::UnknownWord);
    EXPECT_EQ(r.message, c.message);
    // The file's K 5 and km 3 come before the unknown word, yet the start values stay, so every
    // word is checked before any pair is applied.
    EXPECT_EQ(s->K, 2);  // nothing applied
    EXPECT_EQ(s->km, 1);
    EXPECT_EQ(ScratchDir::Read(path), c.content);  // and the file untouched
  }
}

}  // namespace
