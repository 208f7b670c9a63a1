// The parameter file: exact writing, reading by tokens, the per-key rules,
// failures that stop the load, and the switches a load turns on.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>

#include "engine/EngineStartup.h"
#include "engine/ProcessModel.h"
#include "engine/SampleTick.h"
#include "engine/SettingRules.h"
#include "files/FileMessages.h"
#include "files/ParameterFile.h"
#include "tests/common/ScratchDir.h"

using namespace pidlab;
namespace fs = std::filesystem;

namespace {

const char* const kStartFile =
    "K 2\n"
    "Ti 2\n"
    "Td 0.5\n"
    "N 10\n"
    "h 0.1\n"
    "To 0.1\n"
    "k2 0\n"
    "kr 0\n"
    "Ty 0\n"
    "km 1\n"
    "T1 1\n"
    "T2 2\n"
    "tau 0\n"
    "sigma 0\n"
    "ref_low 1\n"
    "ref_high 3\n"
    "ref_per 30\n"
    "Simulation 0\n"
    "Manual 0\n"
    "AutoRef 0\n"
    "t_scale 3\n";

class ParameterFile : public ::testing::Test {
 protected:
  std::string Write(const std::string& content, const std::string& name = "pars.txt") {
    return scratch.Write(name, content);
  }
  static std::string Read(const std::string& path) { return ScratchDir::Read(path); }
  // What the state's 21 parameters look like in a file.
  std::string Saved(const ControllerState& state, char sep = '.') {
    const std::string path = (dir / "saved.txt").string();
    EXPECT_EQ(SaveParameterFile(state, path, sep), "");
    return Read(path);
  }
  ParameterLoadResult Load(const std::string& content, char sep = '.') {
    return LoadParameterFile(s, Write(content), sep);
  }

  ScratchDir scratch;
  const fs::path& dir = scratch.Dir();
  std::unique_ptr<ControllerState> owned = std::make_unique<ControllerState>();
  ControllerState& s = *owned;
};

TEST_F(ParameterFile, StartValuesGiveTheTwentyOneLinesAndLoadBackUnchanged) {
  EXPECT_EQ(Saved(s), kStartFile);

  s.t = 12.5;
  s.t_plot = 4;
  s.I_state = 0.7;
  ASSERT_TRUE(Load(kStartFile));
  EXPECT_EQ(Saved(s), kStartFile);
  EXPECT_EQ(s.t, 0);
  EXPECT_EQ(s.t_plot, 0);
  EXPECT_DOUBLE_EQ(s.I_state, 0.7);  // the integral is not cleared
}

TEST_F(ParameterFile, RoundTripKeepsFifteenDigitsWithPointAndComma) {
  for (const char sep : {'.', ','}) {
    auto a_owner = std::make_unique<ControllerState>();
    ControllerState& a = *a_owner;
    a.K = 1.23456789012345;
    a.Ti = 98765.4321098765;
    a.Td = 0.000123456789012345;  // 20 characters: longer than a fixed-size reader would hold
    a.N = 7.5e-3;
    a.h = 0.0123456789012345;
    a.To = 0.333333333333333;
    a.k2 = -4.5;
    a.kr = 1.5e20;
    a.Ty = 2.5e-5;
    a.km = -123456789012345;
    a.T1 = 0.1;
    a.T2 = 3.14159265358979;
    a.tau = 0.25;
    a.sigma = 1.23456789012345e-300;
    a.ref_low = 0.5;
    a.ref_high = 4.75;
    a.ref_per = -7;
    a.Simulation = true;
    a.Manual = true;
    a.AutoRef = false;
    a.t_scale = 12.5;

    const std::string text = Saved(a, sep);
    EXPECT_NE(text.find(std::string("Td 0") + sep + "000123456789012345\n"), std::string::npos) << text;
    EXPECT_NE(text.find("kr 1" + std::string(1, sep) + "5E20\n"), std::string::npos) << text;
    EXPECT_NE(text.find("ref_per -7\n"), std::string::npos) << text;

    auto b = std::make_unique<ControllerState>();
    ASSERT_TRUE(LoadParameterFile(*b, Write(text), sep)) << sep;
    EXPECT_EQ(b->K, a.K);
    EXPECT_EQ(b->Ti, a.Ti);
    EXPECT_EQ(b->Td, a.Td);
    EXPECT_EQ(b->N, a.N);
    EXPECT_EQ(b->h, a.h);
    EXPECT_EQ(b->To, a.To);
    EXPECT_EQ(b->k2, a.k2);
    EXPECT_EQ(b->kr, a.kr);
    EXPECT_EQ(b->Ty, a.Ty);
    EXPECT_EQ(b->km, a.km);
    EXPECT_EQ(b->T1, a.T1);
    EXPECT_EQ(b->T2, a.T2);
    EXPECT_EQ(b->tau, a.tau);
    EXPECT_EQ(b->sigma, a.sigma);
    EXPECT_EQ(b->ref_low, a.ref_low);
    EXPECT_EQ(b->ref_high, a.ref_high);
    EXPECT_EQ(b->ref_per, a.ref_per);
    EXPECT_EQ(b->Simulation, a.Simulation);
    EXPECT_EQ(b->Manual, a.Manual);
    EXPECT_EQ(b->AutoRef, a.AutoRef);
    EXPECT_EQ(b->t_scale, a.t_scale);
    EXPECT_EQ(Saved(*b, sep), text);

    // The same file on a desktop with the other separator: the file's own is read.
    auto c = std::make_unique<ControllerState>();
    ASSERT_TRUE(LoadParameterFile(*c, Write(text), sep == '.' ? ',' : '.')) << sep;
    EXPECT_EQ(Saved(*c, sep), text);
  }
}

TEST_F(ParameterFile, AFileThatMixesPointsAndCommasIsRefusedUnread) {
  auto s = std::make_unique<ControllerState>();
  s->t = 9;
  const ParameterLoadResult r = LoadParameterFile(*s, Write("K 2,5\nTi 3\nTd 0.5\n"), ',');
  EXPECT_EQ(r.status, ParameterLoadStatus::MixedSeparators);
  EXPECT_EQ(r.message,
            "line 3: '0.5' has a decimal point, but line 1 has a decimal comma ('2,5'); a file uses one");
  EXPECT_EQ(r.known_keys, 0);
  EXPECT_EQ(s->K, 2);  // not even the pairs before the line are applied
  EXPECT_EQ(s->t, 9);
}

TEST_F(ParameterFile, PerKeyRules) {
  struct Case {
    const char* content;
    std::function<void(const ControllerState&)> check;
  };
  // Start: K 2, Ti 2, h 0.1, To 0.1, I_state 1.
  const Case cases[] = {
      {"K 4",
       [](const ControllerState& r) {
         EXPECT_EQ(r.K, 4);
         EXPECT_DOUBLE_EQ(r.I_state, 0.5);  // integral part K I/Ti kept
         EXPECT_EQ(r.Ti, 2);
         EXPECT_EQ(r.Td, 0.5);
         EXPECT_EQ(r.ref_per, 30);
       }},
      {"K 0",
       [](const ControllerState& r) {
         EXPECT_EQ(r.K, 0);
         EXPECT_EQ(r.I_state, 1);
       }},
      {"K 3 K 4",  // applied each time: 1 * 2/3 * 3/4
       [](const ControllerState& r) {
         EXPECT_EQ(r.K, 4);
         EXPECT_DOUBLE_EQ(r.I_state, 0.5);
       }},
      {"Ti 0",
       [](const ControllerState& r) {
         EXPECT_EQ(r.Ti, 1e8);
         EXPECT_DOUBLE_EQ(r.I_state, 5e7);
       }},
      {"h 0",
       [](const ControllerState& r) {
         EXPECT_EQ(r.h, 0.001);
         EXPECT_EQ(r.To, 0.1);
       }},
      {"h 0.25",
       [](const ControllerState& r) {
         EXPECT_EQ(r.h, 0.25);
         EXPECT_EQ(r.To, 0.25);
       }},
      {"h 0.25 To 0.05",  // the loop uses at least h, and so does the state
       [](const ControllerState& r) { EXPECT_EQ(r.To, 0.25); }},
      {"To 0.5 h 0.25", [](const ControllerState& r) { EXPECT_EQ(r.To, 0.5); }},
      {"ref_per -3.9", [](const ControllerState& r) { EXPECT_EQ(r.ref_per, -3); }},
      {"ref_per 30.7", [](const ControllerState& r) { EXPECT_EQ(r.ref_per, 30); }},
      {"ref_per 1e12", [](const ControllerState& r) { EXPECT_EQ(r.ref_per, 2147483647); }},
      {"Simulation 2 Manual -1 AutoRef 0",
       [](const ControllerState& r) {
         EXPECT_TRUE(r.Simulation);
         EXPECT_TRUE(r.Manual);
         EXPECT_FALSE(r.AutoRef);
       }},
      {"T1 0 T2 -1 N 0 Td -1 Ty -2 tau -3",  // held at what the loop uses; the model stays finite
       [](const ControllerState& r) {
         EXPECT_EQ(r.T1, 0.001);
         EXPECT_EQ(r.T2, 0.001);
         EXPECT_EQ(r.N, 0.001);
         EXPECT_EQ(r.Td, 0);
         EXPECT_EQ(r.Ty, 0);
         EXPECT_EQ(r.tau, 0);
         EXPECT_TRUE(std::isfinite(r.sim_e1) && std::isfinite(r.sim_phi) && std::isfinite(r.sim_g0y));
       }},
      {"km -2 sigma -1 k2 -3 Td 0.25",  // values the loop takes as they are stay as read
       [](const ControllerState& r) {
         EXPECT_EQ(r.km, -2);
         EXPECT_EQ(r.sigma, -1);
         EXPECT_EQ(r.k2, -3);
         EXPECT_EQ(r.Td, 0.25);
       }},
      {"k 5 KK 6 ti 7",
       [](const ControllerState& r) {
         EXPECT_EQ(r.K, 2);
         EXPECT_EQ(r.Ti, 2);
       }},
      {"K\n\n   3\r\nTi\t\t5\r\n",
       [](const ControllerState& r) {
         EXPECT_EQ(r.K, 3);
         EXPECT_EQ(r.Ti, 5);
       }},
      {"K 4 Ti",
       [](const ControllerState& r) {
         EXPECT_EQ(r.K, 4);
         EXPECT_EQ(r.Ti, 2);
       }},
      {"an_unknown_key_much_longer_than_any_known_one 1 K 3",
       [](const ControllerState& r) { EXPECT_EQ(r.K, 3); }},
      {"K 0.00000000000000000000000000000000000000001234",
       [](const ControllerState& r) { EXPECT_EQ(r.K, 1.234e-41); }},
      {"",
       [](const ControllerState& r) {
         EXPECT_EQ(r.K, 2);
         EXPECT_EQ(r.t, 0);
       }},
      {"tau 0.25",  // the dead time is split and the model rebuilt once the file is read
       [](const ControllerState& r) {
         EXPECT_EQ(r.tau_d, 2);
         EXPECT_NEAR(r.tau_frac, 0.05, 1e-12);
         auto fresh = std::make_unique<ControllerState>(r);
         Discretise(*fresh);
         EXPECT_EQ(r.sim_g1x, fresh->sim_g1x);
         EXPECT_GT(r.sim_g1x, 0);
       }},
      {"tau 0.3 h 0.05", [](const ControllerState& r) { EXPECT_EQ(r.tau_d, 6); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.content);
    auto r = std::make_unique<ControllerState>();
    r->I_state = 1;
    r->t = 9;
    r->t_plot = 9;
    ASSERT_TRUE(LoadParameterFile(*r, Write(c.content), '.'));
    EXPECT_EQ(r->t, 0);
    EXPECT_EQ(r->t_plot, 0);
    c.check(*r);
  }
}

TEST_F(ParameterFile, AConversionFailureStopsTheLoadThere) {
  struct Case {
    const char* content;
    const char* key;
    const char* text;
    ExpectedNumber expected;
    const char* message;
  } const cases[] = {
      {"K 3 Manual x Ti 5", "Manual", "x", ExpectedNumber::Integer, "'x' is not a valid integer value"},
      // A file of decimal commas (read as such on any desktop) with a value that is still no number.
      {"K 3\nTd 0,5,5\nTi 5\n", "Td", "0,5,5", ExpectedNumber::Real,
       "'0,5,5' is not a valid floating point value"},
      {"K 3 Ti 1e400", "Ti", "1e400", ExpectedNumber::Real, "'1e400' is not a valid floating point value"},
      {"K 3 ref_per 1.5.5", "ref_per", "1.5.5", ExpectedNumber::Real,
       "'1.5.5' is not a valid floating point value"},
      {"K 3 AutoRef 1.0", "AutoRef", "1.0", ExpectedNumber::Integer, "'1.0' is not a valid integer value"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.content);
    auto r = std::make_unique<ControllerState>();
    r->t = 9;
    r->tau = 0.25;  // set by hand: only the end of a load would split it
    const ParameterLoadResult res = LoadParameterFile(*r, Write(c.content), '.');
    EXPECT_FALSE(res);
    EXPECT_EQ(res.status, ParameterLoadStatus::NotANumber);
    EXPECT_EQ(res.key, c.key);
    EXPECT_EQ(res.text, c.text);
    EXPECT_EQ(res.expected, c.expected);
    EXPECT_EQ(res.message, c.message);
    EXPECT_EQ(r->K, 3);   // applied before the failure
    EXPECT_EQ(r->Ti, 2);  // not reached
    // What was applied is in force: the steps after the last pair ran on it.
    EXPECT_EQ(r->t, 0);
    EXPECT_EQ(r->tau_d, 2);
  }
}

// Editors on some desktops begin a file with a byte-order mark: it is no part
// of the first key.
TEST_F(ParameterFile, ALeadingByteOrderMarkIsSkipped) {
  auto r = std::make_unique<ControllerState>();
  const ParameterLoadResult res = LoadParameterFile(*r, Write("\xEF\xBB\xBFK 3\nTi 5\n"), '.');
  ASSERT_TRUE(res) << res.message;
  EXPECT_EQ(res.known_keys, 2);
  EXPECT_EQ(r->K, 3);
  EXPECT_EQ(r->Ti, 5);
}

// A load that stops part-way leaves the simulated process on the values it
// applied, as a whole load would: the loop in manual mode settles at the new
// km times u, not the old km's.
TEST_F(ParameterFile, APartialLoadPutsTheProcessOnTheValuesItApplied) {
  auto r = std::make_unique<ControllerState>();
  NoBoard board;
  StartEngine(*r, board, 1u);
  SetSimulation(*r, true, CurrentProcessEntries(*r));
  SetManual(*r, true);
  SetUMan(*r, 1);
  const ParameterLoadResult res = LoadParameterFile(*r, Write("h 0.02\nkm 3\nT1 0.5\nsigma abc\n"), '.');
  ASSERT_EQ(res.status, ParameterLoadStatus::NotANumber);
  ASSERT_EQ(res.key, "sigma");
  for (int i = 0; i < 2000; ++i) SampleTick(*r, board);  // 40 s at the loaded h
  EXPECT_NEAR(r->y_f, 3, 1e-6);
  EXPECT_NEAR(r->t, 40, 1e-6);
}

TEST_F(ParameterFile, CountsThePairsWithAKnownKey) {
  // Callers warn about a file with no known key at all: a good set must
  // never look like one.
  struct Case {
    const char* content;
    bool loaded;
    int known_keys;
  } const cases[] = {
      {kStartFile, true, 21},
      {"K 3", true, 1},
      {"K 3 colour red Ti 5 K 4", true, 3},  // unknown keys skipped, repeats counted
      {"k 3 ti 5", true, 0},                 // keys are case-sensitive
      {"", true, 0},
      {"K 3 Manual x Ti 5", false, 2},  // up to the failing pair
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.content);
    auto r = std::make_unique<ControllerState>();
    const ParameterLoadResult res = LoadParameterFile(*r, Write(c.content), '.');
    EXPECT_EQ(static_cast<bool>(res), c.loaded);
    EXPECT_EQ(res.known_keys, c.known_keys);
  }
}

TEST_F(ParameterFile, FilesThatCannotBeOpened) {
  for (const std::string& path : {(dir / "missing.txt").string(), dir.string()}) {
    s.t = 9;
    const ParameterLoadResult res = LoadParameterFile(s, path, '.');
    EXPECT_EQ(res.status, ParameterLoadStatus::CannotOpen) << path;
    EXPECT_EQ(res.message, "The file could not be opened");
    EXPECT_EQ(s.t, 9);
    EXPECT_EQ(Saved(s), kStartFile);
  }
  EXPECT_EQ(SaveParameterFile(s, (dir / "no_such_dir" / "p.txt").string(), '.'), kFileNotOpenedMessage);
  // Created, but the lines do not fit: the same words as "Save ST" uses.
  EXPECT_EQ(SaveParameterFile(s, "/dev/full", '.'), kFileNotWrittenMessage);
}

// A set is a few hundred bytes. Beyond 1 MiB a file is refused unread, and a
// device that never ends is refused once the bound is passed.
TEST_F(ParameterFile, FilesOverOneMebibyteAreRefusedUnread) {
  std::string text = "K 4\n";
  text.resize(size_t{1} << 20, ' ');  // exactly 1 MiB still loads
  ASSERT_TRUE(Load(text));
  EXPECT_EQ(s.K, 4);

  s.t = 9;
  std::string larger = "K 5\n";
  larger.resize((size_t{1} << 20) + 1, ' ');
  for (const std::string& path : {Write(larger, "larger.txt"), std::string("/dev/zero")}) {
    const ParameterLoadResult res = LoadParameterFile(s, path, '.');
    EXPECT_EQ(res.status, ParameterLoadStatus::TooLarge) << path;
    EXPECT_EQ(res.message, "The file is larger than 1 MiB");
    EXPECT_EQ(s.K, 4);
    EXPECT_EQ(s.t, 9);
  }
}

// Loading must not ask for write access: a set on a write-protected share
// loads. Root may write anywhere, so as root the load runs in a child that
// has given up root first.
TEST_F(ParameterFile, AReadOnlyFileLoads) {
  const std::string path = Write("K 4\nTi 3\n");
  ASSERT_EQ(chmod(path.c_str(), 0444), 0);
  ASSERT_EQ(chmod(dir.c_str(), 0755), 0);

  if (geteuid() != 0) {
    ASSERT_EQ(std::fopen(path.c_str(), "r+"), nullptr) << "the file is writable after all";
    ASSERT_TRUE(LoadParameterFile(s, path, '.'));
    EXPECT_EQ(s.K, 4);
    EXPECT_EQ(s.Ti, 3);
    return;
  }
  constexpr int kCannotDropRoot = 77;
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    const uid_t nobody = 65534;
    if (setgid(nobody) != 0 || setuid(nobody) != 0) _exit(kCannotDropRoot);
    if (std::FILE* f = std::fopen(path.c_str(), "r+")) {
      std::fclose(f);
      _exit(kCannotDropRoot);  // still allowed to write: nothing would be shown
    }
    auto r = std::make_unique<ControllerState>();
    const bool loaded = LoadParameterFile(*r, path, '.') && r->K == 4 && r->Ti == 3;
    _exit(loaded ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  if (WEXITSTATUS(status) == kCannotDropRoot) {
    GTEST_SKIP() << "running as root without the right to become an unprivileged user: "
                    "the read-only open is not checked here";
  }
  EXPECT_EQ(WEXITSTATUS(status), 0) << "a read-only parameter file did not load";
}

// Without check boxes, a load's switches act as the boxes would: only a
// switch going from off to on runs its behaviour.
TEST_F(ParameterFile, LoadedSwitches) {
  const char* const file = "Simulation 1 Manual 1 AutoRef 1 T1 0 tau -1 ref_per -3.9 ref_low 0.5";
  struct Case {
    bool before;  // all three switches before the load
    double T1, tau, u_man;
    int32_t ref_per;
  } const cases[] = {
      {false, 0.001, 0, 2.5, 0},  // through the rules of the process entries; bumpless manual
      {true, 0.001, 0, 1.0, -3},  // already on: nothing runs; the values the loop uses
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.before);
    auto r = std::make_unique<ControllerState>();
    r->Simulation = r->Manual = r->AutoRef = c.before;
    r->u = 2.5;
    r->u_man = 1.0;
    const SwitchesBefore before = SwitchesOf(*r);
    ASSERT_TRUE(LoadParameterFile(*r, Write(file), '.'));
    ApplyLoadedSwitches(*r, before);
    EXPECT_TRUE(r->Simulation && r->Manual && r->AutoRef);
    EXPECT_EQ(r->T1, c.T1);
    EXPECT_EQ(r->tau, c.tau);
    EXPECT_EQ(r->u_man, c.u_man);
    EXPECT_EQ(r->ref_per, c.ref_per);
    EXPECT_EQ(r->ref_low, 0.5);
  }

  // Going off changes nothing else.
  s.Manual = true;
  s.u_man = 1.5;
  const SwitchesBefore before = SwitchesOf(s);
  ASSERT_TRUE(Load("Manual 0"));
  ApplyLoadedSwitches(s, before);
  EXPECT_FALSE(s.Manual);
  EXPECT_EQ(s.u_man, 1.5);
}

}  // namespace

namespace {

// A set saved with an exercise's process file: the 21 pairs as without it and
// one more line naming the file, as one token whatever the path holds, so
// that a reader without the key skips the pair and decides the separator
// from the numbers alone.
TEST_F(ParameterFile, TheProcessFileIsNamedOnOneLineAfterTheTwentyOnePairs) {
  struct Case {
    const char* path;
    const char* written;
  } const cases[] = {
      {"/home/ana/lab3.process", "/home/ana/lab3.process"},
      {"/home/ana/lab 3/übung.process", "/home/ana/lab%203/übung.process"},
      {"/tmp/100%\tsure\n.process", "/tmp/100%25%09sure%0A.process"},
      {"3.process", "%33.process"},    // would begin like a number
      {",0.process", "%2C0.process"},  // and would look like a decimal comma
      {"-x", "%2Dx"},
  };
  for (const char sep : {'.', ','}) {
    for (const Case& c : cases) {
      auto a = std::make_unique<ControllerState>();
      a->Td = 0.5;
      const std::string path = (dir / "with.txt").string();
      ASSERT_EQ(SaveParameterFile(*a, path, sep, c.path), "");
      const std::string text = Read(path);
      EXPECT_EQ(text, Saved(*a, sep) + "process_file " + c.written + "\n") << c.path;

      auto b = std::make_unique<ControllerState>();
      b->Td = 7;
      const ParameterLoadResult r = LoadParameterFile(*b, path, '.');  // the file's own separator wins
      ASSERT_TRUE(r) << r.message;
      EXPECT_EQ(r.process_file, c.path);
      EXPECT_EQ(r.known_keys, 21);
      EXPECT_EQ(b->Td, 0.5);
    }
  }
}

// A reader that knows no "process_file" key (this one, its key renamed)
// reads the 21 pairs of such a file exactly as those of a file without it.
TEST_F(ParameterFile, AReaderWithoutTheKeyReadsTheSetAsBefore) {
  auto a = std::make_unique<ControllerState>();
  a->K = 3.25;
  a->km = 0.75;
  a->Simulation = true;
  const std::string plain = Saved(*a, ',');
  const std::string path = (dir / "with.txt").string();
  ASSERT_EQ(SaveParameterFile(*a, path, ',', "/srv/class a/4,2.process"), "");
  std::string renamed = Read(path);
  renamed.replace(renamed.find("process_file"), 12, "unknown_key1");

  auto from_plain = std::make_unique<ControllerState>();
  auto from_renamed = std::make_unique<ControllerState>();
  const ParameterLoadResult r1 = ApplyParameterText(*from_plain, plain, '.');
  const ParameterLoadResult r2 = ApplyParameterText(*from_renamed, renamed, '.');
  ASSERT_TRUE(r1);
  ASSERT_TRUE(r2) << r2.message;
  EXPECT_EQ(r2.known_keys, r1.known_keys);
  EXPECT_EQ(r2.process_file, "");
  EXPECT_EQ(Saved(*from_renamed), Saved(*from_plain));
  EXPECT_EQ(from_renamed->K, 3.25);
}

}  // namespace
