// Every way a board program ends leaves the board at 0 V and the log on a
// whole line: the real window on a virtual board, in a process of its own
// (exit_probe), ended by closing the window, by a signal, by a fatal error
// and by losing its X server.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>
#include <chrono>
#include <csignal>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "tests/common/Eventually.h"

extern char** environ;

namespace {

using namespace std::chrono_literals;

// A child process with its stdout on a pipe.
struct Child {
  pid_t pid = -1;
  int out = -1;
  ~Child() {
    if (pid > 0) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, nullptr, 0);
    }
    if (out >= 0) ::close(out);
  }
};

bool Spawn(Child& c, const std::vector<std::string>& args, const std::vector<std::string>& env_extra) {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return false;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) {
    const std::string var = *e;
    bool replaced = false;
    for (const std::string& extra : env_extra)
      if (var.substr(0, var.find('=') + 1) == extra.substr(0, extra.find('=') + 1)) replaced = true;
    if (!replaced) env.push_back(var);
  }
  env.insert(env.end(), env_extra.begin(), env_extra.end());
  std::vector<char*> argv, envp;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  for (const std::string& e : env) envp.push_back(const_cast<char*>(e.c_str()));
  envp.push_back(nullptr);
  const int r = posix_spawn(&c.pid, argv[0], &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  ::close(fds[1]);
  c.out = fds[0];
  return r == 0;
}

// Reads the child's stdout until it says `word` or closes; the limit only
// ends a test that has already failed.
bool WaitForLine(Child& c, const std::string& word) {
  std::string seen;
  const auto limit = std::chrono::steady_clock::now() + 60s;
  ::fcntl(c.out, F_SETFL, O_NONBLOCK);
  while (std::chrono::steady_clock::now() < limit) {
    char buffer[256];
    const ssize_t n = ::read(c.out, buffer, sizeof buffer);
    if (n > 0) seen.append(buffer, static_cast<size_t>(n));
    if (seen.find(word) != std::string::npos) return true;
    if (n == 0) return false;
    std::this_thread::sleep_for(5ms);
  }
  return false;
}

// The child's end: its wait status, or nullopt when it did not end in time.
std::optional<int> WaitForEnd(Child& c) {
  const auto limit = std::chrono::steady_clock::now() + 60s;
  while (std::chrono::steady_clock::now() < limit) {
    int status = 0;
    if (::waitpid(c.pid, &status, WNOHANG) == c.pid) {
      c.pid = -1;
      return status;
    }
    std::this_thread::sleep_for(5ms);
  }
  return std::nullopt;
}

QStringList Lines(const QString& path) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) return {};
  return QString::fromUtf8(f.readAll()).split('\n');
}

// What the board and the log show once the program is gone.
void ExpectLeftSafe(const QString& record, const QString& log) {
  const QStringList outputs = Lines(record);
  ASSERT_GE(outputs.size(), 3) << "the board never drove the output";
  EXPECT_TRUE(outputs.contains("204"));         // 4 V while running
  EXPECT_EQ(outputs[outputs.size() - 2], "0");  // 0 V at the end
  EXPECT_EQ(outputs.back(), "");                // (after the last newline)
  const QStringList lines = Lines(log);
  ASSERT_GE(lines.size(), 3) << "nothing was logged";
  EXPECT_EQ(lines.back(), "") << "the log ends inside a line";
  EXPECT_EQ(lines[lines.size() - 2].split(' ', Qt::SkipEmptyParts).size(), 7)
      << lines[lines.size() - 2].toStdString();
}

struct Paths {
  QTemporaryDir dir;
  QString record = dir.filePath("outputs.txt");
  QString log = dir.filePath("run.log");
};

std::vector<std::string> ProbeArgs(const char* mode, const Paths& p) {
  return {EXIT_PROBE, mode, p.record.toStdString(), p.log.toStdString()};
}

// Leak reports at exit would change the exit status that the tests read.
const std::vector<std::string> kOffscreen = {"QT_QPA_PLATFORM=offscreen", "ASAN_OPTIONS=detect_leaks=0"};

bool ExitedWithZero(int status) {
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Runs the probe in `mode` until it drives the board, does `end` to it, and
// returns its wait status once it is gone.
std::optional<int> RunProbe(const char* mode, const Paths& p, const std::function<void(pid_t)>& end) {
  Child c;
  if (!Spawn(c, ProbeArgs(mode, p), kOffscreen) || !WaitForLine(c, "running")) return std::nullopt;
  end(c.pid);
  return WaitForEnd(c);
}

TEST(ExitPaths, ClosingTheWindow) {
  Paths p;
  const auto status = RunProbe("close", p, [](pid_t) {});
  ASSERT_TRUE(status);
  EXPECT_TRUE(ExitedWithZero(*status)) << *status;
  ExpectLeftSafe(p.record, p.log);
}

TEST(ExitPaths, TermIntAndHupQuitCleanly) {
  for (int sig : {SIGTERM, SIGINT, SIGHUP}) {
    SCOPED_TRACE(sig);
    Paths p;
    const auto status = RunProbe("wait", p, [sig](pid_t pid) { ::kill(pid, sig); });
    ASSERT_TRUE(status);
    EXPECT_TRUE(ExitedWithZero(*status)) << *status;
    ExpectLeftSafe(p.record, p.log);
  }
}

TEST(ExitPaths, AFatalErrorOnTheWindowSide) {
  Paths p;
  const auto status = RunProbe("fatal", p, [](pid_t) {});
  ASSERT_TRUE(status);
  EXPECT_TRUE(WIFSIGNALED(*status)) << *status;  // the program still aborts
  ExpectLeftSafe(p.record, p.log);
}

// An Xvfb of the test's own; its display number, or "" when it did not start.
std::string StartXvfb(Child& server) {
  const char* xvfb = "/usr/bin/Xvfb";
  // The server says its display number on a pipe once it listens.
  int fds[2];
  if (::pipe(fds) != 0) return {};
  const std::string fd_text = std::to_string(fds[1]);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addclose(&actions, fds[0]);
  std::vector<std::string> args = {xvfb,  "-displayfd", fd_text, "-nolisten",
                                   "tcp", "-screen",    "0",     "800x700x24"};
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  const int r = posix_spawn(&server.pid, xvfb, &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(fds[1]);
  server.out = fds[0];
  if (r != 0) return {};
  std::string display;
  const auto limit = std::chrono::steady_clock::now() + 30s;
  char ch;
  while (std::chrono::steady_clock::now() < limit && ::read(server.out, &ch, 1) == 1 && ch != '\n')
    display += ch;
  return display;
}

std::vector<std::string> OnDisplay(const std::string& display) {
  return {"QT_QPA_PLATFORM=xcb", "DISPLAY=:" + display, "ASAN_OPTIONS=detect_leaks=0"};
}

// Runs the probe on an Xvfb of the test's own until it drives the board,
// does `end` to the server and the program, and returns its wait status once
// it is gone (nullopt when it did not end).
std::optional<int> RunProbeOnXvfb(const Paths& p, const std::function<void(Child& server, pid_t)>& end) {
  Child server;
  const std::string display = StartXvfb(server);
  EXPECT_FALSE(display.empty()) << "Xvfb did not start";
  Child c;
  if (display.empty() || !Spawn(c, ProbeArgs("wait", p), OnDisplay(display)) || !WaitForLine(c, "running"))
    return std::nullopt;
  end(server, c.pid);
  const auto status = WaitForEnd(c);
  if (server.pid > 0) ::kill(server.pid, SIGCONT);
  return status;
}

TEST(ExitPaths, TheXServerGoesAway) {
  if (::access("/usr/bin/Xvfb", X_OK) != 0) GTEST_SKIP() << "no Xvfb";
  Paths p;
  const auto status = RunProbeOnXvfb(p, [](Child& server, pid_t) {
    ::kill(server.pid, SIGKILL);
    ::waitpid(server.pid, nullptr, 0);
    server.pid = -1;
  });
  ASSERT_TRUE(status) << "the program did not notice its X server was gone";
  ExpectLeftSafe(p.record, p.log);
}

// A frozen display is when people kill a program: the window cannot run, and
// SIGTERM must not wait for it (a desktop escalates to SIGKILL soon after).
TEST(ExitPaths, TermWithTheDisplayStoppedStillEndsAtZeroVolts) {
  if (::access("/usr/bin/Xvfb", X_OK) != 0) GTEST_SKIP() << "no Xvfb";
  Paths p;
  auto termed = std::chrono::steady_clock::now();
  const auto status = RunProbeOnXvfb(p, [&](Child& server, pid_t probe) {
    ::kill(server.pid, SIGSTOP);
    std::this_thread::sleep_for(300ms);  // the window's next drawing now waits on the server
    termed = std::chrono::steady_clock::now();
    ::kill(probe, SIGTERM);
  });
  ASSERT_TRUE(status) << "SIGTERM waited for the stopped display";
  EXPECT_LT(std::chrono::steady_clock::now() - termed, 15s);
  ExpectLeftSafe(p.record, p.log);
}

// The last count written to the board, once the record has stopped growing
// into its final 0 (the guardian writes after the program is gone).
bool EndsAtZero(const QString& record) {
  return Eventually([&] {
    const QStringList outputs = Lines(record);
    return outputs.size() >= 2 && outputs[outputs.size() - 2] == "0";
  });
}

// Deaths that run none of the program's code: the guardian sets 0 V.
TEST(ExitPaths, TheGuardianSetsZeroVoltsAfterKillOrACrashOnBothBoards) {
  for (const char* board : {"k8055", "vm167"}) {
    for (const char* death : {"kill", "segv"}) {
      SCOPED_TRACE(std::string(board) + " " + death);
      Paths p;
      std::vector<std::string> args = ProbeArgs(std::strcmp(death, "segv") == 0 ? "segv" : "wait", p);
      args.push_back(board);
      Child c;
      ASSERT_TRUE(Spawn(c, args, kOffscreen));
      ASSERT_TRUE(WaitForLine(c, "running"));
      if (std::strcmp(death, "kill") == 0) ::kill(c.pid, SIGKILL);
      const auto status = WaitForEnd(c);
      ASSERT_TRUE(status);
      EXPECT_FALSE(ExitedWithZero(*status)) << *status;
      EXPECT_TRUE(Lines(p.record).contains("204")) << "the board never drove the output";
      EXPECT_TRUE(EndsAtZero(p.record)) << "the board keeps its last output";
    }
  }
}

}  // namespace
