// pidlab-sim: the PID loop on the simulated process, without a window.
#include <cstdio>
#include <string>
#include <vector>

#include "app/SimRunner.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  auto options = pidlab::ParseSimArguments(args);
  auto fail = [](const std::string& msg) {
    std::fputs(("pidlab-sim: " + msg + "\n").c_str(), stderr);
    std::fputs(pidlab::kSimUsage, stderr);
    return 2;
  };
  if (!options) return fail(options.message);
  if (options.value->help) {
    std::fputs(pidlab::kSimUsage, stdout);
    return 0;
  }
  static char buffer[1 << 16];
  std::setvbuf(stdout, buffer, _IOFBF, sizeof buffer);
  std::string msg = pidlab::RunSimulation(*options.value, [](std::string_view line) {
    std::fwrite(line.data(), 1, line.size(), stdout);
  });
  if (!msg.empty()) return fail(msg);
  return std::fflush(stdout) == 0 ? 0 : 1;
}
