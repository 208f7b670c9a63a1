#pragma once
// pidlab-sim --relay: the relay experiment on the simulated process, without
// a window. The loop first runs under PID control for --ticks ticks, then the
// relay takes over; each whole cycle gives a line, and a converged cycle the
// ultimate gain and period, the model through them and the proposals.

#include <optional>
#include <string>
#include <vector>

#include "app/SimRunner.h"
#include "engine/ControllerState.h"
#include "engine/NumberText.h"

namespace pidlab {

// True when the arguments ask for --relay (anywhere among them).
bool WantsRelay(const std::vector<std::string>& args);

struct RelayOptions {
  SimOptions run;              // the run before the relay and its settings
  RelaySettings relay;         // d, and the limits
  std::optional<double> eps;   // --hysteresis; default DefaultRelayHysteresis
  std::optional<double> bias;  // --bias; default the output in force at the start
  bool log = false;            // --relay-log: the log line of every tick too
  bool help = false;
};

// Parses the arguments after the program name: "--relay D", "--hysteresis E",
// "--bias U", "--relay-log", "--max-cycles N", "--max-time S" and everything
// the plain run takes.
Parsed<RelayOptions> ParseRelayArguments(const std::vector<std::string>& args);

struct RelayOutcome {
  // 0: converged, Ku and Pu printed; 1: no convergence or no model (the reason
  // in notes); 2: a setting failed or the relay refused its settings.
  int exit_code = 0;
  std::string out;
  std::vector<std::string> notes;  // messages for stderr, one line each, no line end
};

RelayOutcome RunRelayExperiment(const RelayOptions& options);

extern const char* const kRelayUsage;

}  // namespace pidlab
