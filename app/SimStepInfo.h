#pragma once
// pidlab-sim --stepinfo: the response metrics of a recorded run, one block a
// reference step. The record is a data log (7 or 10 numbers a line), a step
// test file (3), or with "-" the simulated run itself, whose log lines are
// then judged instead of printed.

#include <string>
#include <string_view>
#include <vector>

#include "app/SimRunner.h"
#include "files/DataLogReader.h"
#include "tuning/ResponseMetrics.h"

namespace pidlab {

// A run judged in memory keeps every tick: at most this many (a million
// ticks of four columns take 32 MB).
inline constexpr int64_t kStepInfoMaxTicks = 1000000;

// True when the arguments ask for --stepinfo (anywhere among them).
bool WantsStepInfo(const std::vector<std::string>& args);

struct StepInfoOptions {
  std::string file;        // "-": the simulated run of `run`
  MetricsOptions metrics;  // --band P sets the settling band to +-P %
  SimOptions run;          // with "-": the run's arguments
  bool help = false;
};

// "--stepinfo FILE [--band P]", or the run's arguments with "--stepinfo -".
Parsed<StepInfoOptions> ParseStepInfoArguments(const std::vector<std::string>& args);

struct StepInfoOutcome {
  // 0: blocks printed; 1: the record has no step to judge, or no window gave
  // figures (the reasons are in the blocks or notes); 2: a bad argument, an
  // unreadable file or a failed run.
  int exit_code = 0;
  std::string out;                 // the blocks, a blank line between two
  std::vector<std::string> notes;  // messages for stderr, one line each, no line end
};

// The blocks of a data log read into columns. A log whose reference never
// changes (a step test recorded in manual mode) is judged as one step test.
StepInfoOutcome StepInfoOfLog(const DataLogColumns& log, const MetricsOptions& o);

// The blocks of a text: a data log or a step test file, with the decimal
// separator the text uses (a point or a comma, not both).
StepInfoOutcome StepInfoOfText(std::string_view text, const MetricsOptions& o);

// Reads the file (bounded by kDataLogMaxBytes) or runs the simulation.
StepInfoOutcome RunStepInfo(const StepInfoOptions& options);

extern const char* const kStepInfoUsage;

}  // namespace pidlab
