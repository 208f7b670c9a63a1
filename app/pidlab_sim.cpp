// pidlab-sim: the PID loop on the simulated process, without a window; with
// --analyse, the analysis and tuning of a recorded step test; with
// --stepinfo, the response figures of a recorded or simulated run; with
// --identify, a model fitted to a step-test record or a data log; with
// --report, a class's files on one HTML page.
#include <cerrno>
#include <cstdio>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "app/SimAnalyse.h"
#include "app/SimIdentify.h"
#include "app/SimProcess.h"
#include "app/SimRelay.h"
#include "app/SimReport.h"
#include "app/SimRunner.h"
#include "app/SimStepInfo.h"
#include "ui/Version.h"

namespace {

// A mode that prints an outcome (--analyse, --stepinfo): its arguments,
// --help, then the run, with the outcome's lines, notes and exit code.
template <typename Options, typename Outcome>
int RunMode(const pidlab::Parsed<Options>& options, const char* usage, Outcome (*run)(const Options&)) {
  if (!options) {
    std::fputs(("pidlab-sim: " + options.message + "\n").c_str(), stderr);
    std::fputs(usage, stderr);
    return 2;
  }
  if (options.value->help) {
    std::fputs(usage, stdout);
    return 0;
  }
  const Outcome outcome = run(*options.value);
  std::fwrite(outcome.out.data(), 1, outcome.out.size(), stdout);
  for (const std::string& note : outcome.notes) std::fputs(("pidlab-sim: " + note + "\n").c_str(), stderr);
  if (std::fflush(stdout) != 0) return 2;
  return outcome.exit_code;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  if (args.size() == 1 && args[0] == "--version") {
    std::fputs(pidlab::kVersionLine, stdout);
    std::fputs("\n", stdout);
    return 0;
  }
  if (pidlab::WantsStepInfo(args)) {
    return RunMode(pidlab::ParseStepInfoArguments(args), pidlab::kStepInfoUsage, &pidlab::RunStepInfo);
  }
  if (pidlab::WantsRelay(args)) {
    return RunMode(pidlab::ParseRelayArguments(args), pidlab::kRelayUsage, &pidlab::RunRelayExperiment);
  }
  if (pidlab::WantsProcessFile(args)) {
    return RunMode(pidlab::ParseProcessFileArguments(args), pidlab::kProcessFileUsage,
                   &pidlab::RunProcessFile);
  }
  if (pidlab::WantsReport(args)) {
    return RunMode(pidlab::ParseReportArguments(args), pidlab::kReportUsage, &pidlab::RunReport);
  }
  if (pidlab::WantsIdentify(args)) {
    return RunMode(pidlab::ParseIdentifyArguments(args), pidlab::kIdentifyUsage, &pidlab::RunIdentify);
  }
  if (pidlab::WantsAnalyse(args)) {
    return RunMode(pidlab::ParseAnalyseArguments(args), pidlab::kAnalyseUsage, &pidlab::RunAnalyse);
  }
  auto options = pidlab::ParseSimArguments(args);
  // The message, and the usage line under it: the whole help would bury it.
  auto fail = [](const std::string& msg) {
    const std::string_view usage(pidlab::kSimUsage);
    std::fputs(("pidlab-sim: " + msg + "\n").c_str(), stderr);
    std::fputs(
        (std::string(usage.substr(0, usage.find('\n') + 1)) + "(pidlab-sim --help tells more)\n").c_str(),
        stderr);
    return 2;
  };
  if (!options) return fail(options.message);
  if (options.value->help) {
    std::fputs(pidlab::kSimUsage, stdout);
    std::fputs("\n", stdout);
    std::fputs(pidlab::kAnalyseUsage, stdout);
    std::fputs("\n", stdout);
    std::fputs(pidlab::kStepInfoUsage, stdout);
    std::fputs("\n", stdout);
    std::fputs(pidlab::kRelayUsage, stdout);
    std::fputs("\n", stdout);
    std::fputs(pidlab::kIdentifyUsage, stdout);
    std::fputs("\n", stdout);
    std::fputs(pidlab::kReportUsage, stdout);
    std::fputs("\n", stdout);
    std::fputs(pidlab::kProcessFileUsage, stdout);
    return 0;
  }
  static char buffer[1 << 16];
  std::setvbuf(stdout, buffer, _IOFBF, sizeof buffer);
  // The first failed write (a full disk, a closed pipe) ends the run and says why.
  int write_error = 0;
  auto write_line = [&write_error](std::string_view line) {
    errno = 0;
    if (std::fwrite(line.data(), 1, line.size(), stdout) == line.size()) return true;
    write_error = errno != 0 ? errno : EIO;
    return false;
  };
  auto warn = [](std::string_view text) {
    std::fputs(("pidlab-sim: " + std::string(text) + "\n").c_str(), stderr);
  };
  std::string msg = pidlab::RunSimulation(*options.value, write_line, warn);
  if (!msg.empty()) return fail(msg);
  errno = 0;
  if (write_error == 0 && std::fflush(stdout) != 0) write_error = errno != 0 ? errno : EIO;
  if (write_error != 0) {
    std::fputs(("pidlab-sim: writing the log failed: " + std::generic_category().message(write_error) + "\n")
                   .c_str(),
               stderr);
    return 1;
  }
  return 0;
}
