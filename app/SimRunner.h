#pragma once
// The headless runner behind pidlab-sim: runs the engine on the simulated
// process for a number of ticks, with settings given by their field names and
// applied through the same setting rules and switches as the window.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/Board.h"
#include "engine/ControllerState.h"
#include "engine/NumberText.h"

namespace pidlab {

struct SimSetting {
  std::string name;
  std::string value;
};

struct SimOptions {
  int64_t ticks = 1000;
  std::optional<uint32_t> seed;
  // Parameter file applied after start-up, before the settings; empty: none.
  std::string params_file;
  // A mystery process file applied after the parameter file; its settings
  // cannot be given beside it, and no message names their values.
  std::string process_file;
  std::vector<SimSetting> settings;  // applied after start-up, as one set (ApplySimSettings)
  struct Timed {
    int64_t tick;  // applied just before this tick (0 = the first), with the others of this tick as one set
    SimSetting setting;
  };
  std::vector<Timed> timed;
  bool help = false;
};

// Parses the arguments after the program name.
Parsed<SimOptions> ParseSimArguments(const std::vector<std::string>& args);

// The entries the window would hold beside the state: values that some
// switches read when they are turned on.
struct SimEntries {
  double ref_low = 1, ref_high = 3, ref_per = 30;
  double Tnum = 0;
};

// Applies one name=value; returns an empty text or the message for the user,
// which names the setting.
std::string ApplySimSetting(ControllerState& s, SimEntries& entries, const SimSetting& setting);

// Applies the settings of one command line, or of one --at tick, as one set:
// the same whatever their order (the entries the switches read first, then h,
// the parameters, the commands, the modes, and u_man, which acts only in
// manual mode, last; a name given twice keeps its last value). Stops at the
// first that fails and returns its message. A setting without effect in
// simulation (Tu, u_man outside manual mode) or one whose rule put another
// value in force (a capped dead time, To below h) goes to warn, named.
std::string ApplySimSettings(ControllerState& s, SimEntries& entries, const std::vector<SimSetting>& settings,
                             const std::function<void(std::string_view)>& warn = {});

// Loads a parameter file (a decimal point or a comma) as the window's
// "Load Pars" does right after start-up, with simulation kept on whatever the
// file says; the entries follow the loaded values. Returns an empty text or
// the message for the user; a file without a single known key loads (as in
// the window) and sets *no_known_key.
std::string ApplySimParameterFile(ControllerState& s, SimEntries& entries, const std::string& path,
                                  bool* no_known_key = nullptr);

// The run's state ready for its first tick: the engine started with
// Simulation on, the parameter file loaded, the settings applied and the
// timed settings checked on a copy. Returns an empty text or the message of
// what failed; warnings that do not stop the run go to warn.
std::string PrepareSimulation(ControllerState& s, Board& board, SimEntries& entries,
                              const SimOptions& options,
                              const std::function<void(std::string_view)>& warn = {});

// Receives each tick's log line; returns false to end the run there (the
// line could not be written).
using LogSink = std::function<bool(std::string_view)>;

// Starts the engine with Simulation on, loads the parameter file if any,
// applies the settings and runs the ticks, handing each tick's log line to
// sink. Returns an empty text or the message of the parameter file or of the
// first setting that failed (nothing is run then). Warnings that do not stop
// the run (a parameter file without a single known key) go to warn.
std::string RunSimulation(const SimOptions& options, const LogSink& sink,
                          const std::function<void(std::string_view)>& warn = {});

extern const char* const kSimUsage;

// "'text'" for a message, the text cut as CutForMessage cuts it.
std::string Quoted(std::string_view text);

}  // namespace pidlab
