/*
 * Runs the relay experiment from the command line. ParseRelayArguments takes the relay's own
 * options, passes everything else to ParseSimArguments, and checks the relay settings with
 * RelayRefusal before any run. RunRelayExperiment prepares the simulation and runs the PID loop
 * for the requested ticks, applying the timed settings as their ticks come. It then starts the
 * relay and keeps ticking while the relay runs, printing the watch lines and each finished cycle
 * as they appear. ProposeFromRelay then derives the describing-function Ku and Pu, the model and
 * the rule table from the relay state.
 */
#include "app/SimRelay.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <vector>

#include "engine/Relay.h"
#include "engine/SampleTick.h"
#include "files/DataLogLine.h"
#include "tuning/RelayTuning.h"

namespace pidlab {

const char* const kRelayUsage =
    "usage: pidlab-sim --relay D [--hysteresis E] [--bias U] [--relay-log] [--max-cycles N]\n"
    "                  [--max-time S] [--ticks N] [--seed S] [--params FILE] [--at TICK name=value]...\n"
    "                  [name=value]...\n"
    "Runs the loop under PID control for --ticks ticks (default 1000), then the relay\n"
    "experiment: u = U + D while the error ref - y_f exceeds E, U - D while it is below\n"
    "minus E, the last level in between, limited to 0-5 V.\n"
    "Unless both E and U are given, the relay first watches y_f and u under the loop's\n"
    "control until a stretch of one expected period (100 to 2000 ticks) is settled: the\n"
    "standard deviation of y_f about its mean at most 1.5 times that of its noise (from\n"
    "successive differences), or 1 mV. Not settled within 20 stretches, it exits 1.\n"
    "Prints the defaults it took, one line per whole cycle (period, peak-to-peak\n"
    "amplitude of y_f), the describing function's raw Ku = 4 D / (pi sqrt(a^2 - E^2))\n"
    "and Pu, then the model through the measured points of the frequency response\n"
    "(the fundamentals and the third harmonics of y_f and u) and the static gain,\n"
    "the exact Ku and Pu of that model's sampled loop, the proposals with their\n"
    "predicted responses and \"warning:\" lines (the static gain's source and offset\n"
    "among them, also on stderr).\n"
    "  --relay D        relay amplitude, V (greater than 0)\n"
    "  --hysteresis E   hysteresis on the error, V (default: 3 standard deviations of\n"
    "                   y_f's noise over the settled stretch)\n"
    "  --bias U         output between the two levels, V (default: the mean output\n"
    "                   over the settled stretch)\n"
    "  --relay-log      also print the data-log line of every tick\n"
    "  --max-cycles N   give up after N cycles (default 20, 3 to 100)\n"
    "  --max-time S     give up after S seconds of relay (default 3600)\n"
    "The settings are those of the plain run (pidlab-sim --help).\n"
    "Exit status: 0 converged, 1 no convergence or no model (the reason on stderr),\n"
    "2 a bad argument or setting.\n";

namespace {

constexpr char kSep = '.';
constexpr int kDigits = 4;  // significant digits of the figures

// Example: 12.3456 prints as four significant digits, about 12.35, with the point.
std::string Figure(double v) {
  return FormatGeneral(v, kDigits, kSep);
}

// Tick hooks that append each data-log line SampleTick writes to the outcome's text, so log lines
// and cycle lines share one string in tick order.
class LogHooks final : public TickHooks {
 public:
  explicit LogHooks(std::string& out) : out_(out) {}
  void WriteLogLine(ControllerState& s, const TickValues&) override {
    // append takes the count FormatLogLine returns, and the buffer is a member, so no allocation
    // is needed per line.
    out_.append(line_, FormatLogLine(s, LogLayout::TwoInputs, line_));
  }

 private:
  std::string& out_;
  char line_[kLogLineCapacity];
};

std::string CycleLine(int index, const RelayCycle& c) {
  // Example line: "cycle 3: period 12.5 s, amplitude 0.4 V, converged".
  return "cycle " + std::to_string(index) + ": period " + Figure(c.period) + " s, amplitude " +
         Figure(c.amplitude) + " V" + (c.converged ? ", converged" : "") + "\n";
}

}  // namespace

bool WantsRelay(const std::vector<std::string>& args) {
  return std::find(args.begin(), args.end(), "--relay") != args.end();
}

Parsed<RelayOptions> ParseRelayArguments(const std::vector<std::string>& args) {
  RelayOptions o;
  std::vector<std::string> rest;
  bool have_d = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    // Reads the next argument as a real into the given optional and advances i; on a missing or
    // bad number, it returns the message instead.
    auto real = [&](std::optional<double>& into) -> std::string {
      if (i + 1 >= args.size()) return a + " needs a number";
      Parsed<double> v = ParseReal(args[++i], kSep);
      if (!v) return v.message;
      into = *v.value;
      return {};
    };
    std::optional<double> v;
    std::string msg;
    if (a == "--relay") {
      msg = real(v);
      if (msg.empty()) o.relay.d = *v;
      // A bad number still returns its message just after the branches.
      have_d = true;
    } else if (a == "--hysteresis") {
      msg = real(o.eps);
    } else if (a == "--bias") {
      msg = real(o.bias);
    } else if (a == "--max-time") {
      msg = real(v);
      if (msg.empty()) o.relay.max_time = *v;
    } else if (a == "--max-cycles") {
      if (i + 1 >= args.size()) return {std::nullopt, "--max-cycles needs a number"};
      Parsed<int32_t> n = ParseInteger(args[++i]);
      if (!n) return {std::nullopt, n.message};
      o.relay.max_cycles = *n.value;
    } else if (a == "--relay-log") {
      o.log = true;
    } else {
      // Arguments that are not the relay's own go to ParseSimArguments in their order, so --ticks,
      // --seed, --at and the settings are parsed as for a plain run.
      rest.push_back(a);
    }
    if (!msg.empty()) return {std::nullopt, msg};
  }
  if (!have_d) return {std::nullopt, "--relay needs a number"};
  Parsed<SimOptions> run = ParseSimArguments(rest);
  if (!run) return {std::nullopt, run.message};
  o.run = *run.value;
  o.help = o.run.help;
  // Checked here with the values the start would take, so that a refusal
  // costs no run; the bias and the hysteresis defaults pass by construction.
  RelaySettings probe = o.relay;
  // Placeholders for values not given, the same 0 V hysteresis and 2.5 V bias RunRelayExperiment
  // starts from before measuring them.
  probe.eps = o.eps.value_or(0);
  probe.u0 = o.bias.value_or(2.5);
  if (std::string why = RelayRefusal(probe); !why.empty()) return {std::nullopt, why};
  return {o, {}};
}

RelayOutcome RunRelayExperiment(const RelayOptions& options) {
  RelayOutcome r;
  auto s = std::make_unique<ControllerState>();
  NoBoard board;
  SimEntries entries;
  if (std::string msg = PrepareSimulation(*s, board, entries, options.run,
                                          [&](std::string_view w) { r.notes.emplace_back(w); });
      !msg.empty()) {
    r.exit_code = 2;
    r.notes.push_back(msg);
    return r;
  }
  s->logging = options.log;
  LogHooks hooks(r.out);
  size_t next = 0;
  for (int64_t k = 0; k < options.run.ticks; ++k) {
    // next only moves forward, so every timed setting whose tick is at or before k is applied
    // before tick k runs, and a setting listed after one for a later tick waits until that tick.
    for (; next < options.run.timed.size() && options.run.timed[next].tick <= k; ++next) {
      ApplySimSetting(*s, entries, options.run.timed[next].setting);
    }
    SampleTick(*s, board, hooks);
  }

  // What is not given the relay measures from a settled stretch first.
  RelaySettings set = options.relay;
  // When a value is not given, its measure flag makes the relay watch a settled stretch first, and
  // the measured value replaces the placeholder.
  set.measure_eps = !options.eps;
  set.measure_u0 = !options.bias;
  set.eps = options.eps.value_or(0);
  set.u0 = options.bias.value_or(2.5);
  if (std::string why = StartRelay(*s, set); !why.empty()) {
    r.exit_code = 2;
    r.notes.push_back("relay: " + why);
    return r;
  }
  bool told = false;
  int32_t shown = 0;
  while (s->relay.running) {
    SampleTick(*s, board, hooks);
    // The watch lines are printed once, on the first tick after watching ends with a settled
    // stretch; a relay that does not settle gets them on stderr below instead.
    if (!told && !s->relay.watching && s->relay.end != RelayEnd::NotSettled) {
      told = true;
      for (const std::string& line : WatchLines(s->relay, s->h, kSep)) r.out += line + "\n";
    }
    // shown counts the cycles already printed; the loop prints each new cycle with a number
    // counted from 1.
    for (; shown < s->relay.n_cycles; ++shown) {
      r.out += CycleLine(shown + 1, s->relay.cycles[static_cast<size_t>(shown)]);
    }
  }
  // A relay that never settled exits 1 with advice, and no proposal is attempted.
  if (s->relay.end == RelayEnd::NotSettled) {
    r.exit_code = 1;
    r.notes.push_back(std::string("relay: ") + RelayEndText(s->relay.end));
    for (const std::string& line : WatchLines(s->relay, s->h, kSep)) r.notes.push_back("relay: " + line);
    r.notes.push_back(
        "relay: give --hysteresis and --bias to start without waiting, or more --ticks for the loop to "
        "settle");
    return r;
  }
  std::optional<SettledStretch> before;
  if (s->relay.has_before) before = s->relay.before;

  const RelayState& relay = s->relay;
  const RelayProposals p = ProposeFromRelay(relay, before, {s->h, s->N, s->c_h}, kSep);
  // A describing-function refusal or a Ku of 0 stops the run before any figure is printed.
  if (!p.describing.refusal.empty() || p.describing.Ku == 0) {
    r.exit_code = 1;
    r.notes.push_back(std::string("relay: ") + RelayEndText(relay.end) + ": " + p.refusal);
    return r;
  }
  r.out += "describing function: Ku = " + Figure(p.describing.Ku) + ", Pu = " + Figure(p.describing.Pu) +
           " s (4 d/(pi sqrt(a^2 - eps^2)) and the period)\n";
  // The describing-function line is already in out; a refused model still exits 1, with its
  // warnings only on stderr.
  if (!p.refusal.empty()) {
    r.exit_code = 1;
    r.notes.push_back("relay: " + p.refusal);
    for (const std::string& w : p.warnings) r.notes.push_back("relay: warning: " + w);
    return r;
  }
  r.out += "Ku = " + Figure(p.model.Ku) + "\n";
  r.out += "Pu = " + Figure(p.model.Pu) + " s\n";
  r.out += "model: " + RelayModelText(p.model, kSep) + "\n\n";
  r.out += FormatRuleTable(p.rows, kSep);
  // Each warning is printed and also sent to stderr with the relay prefix.
  for (const std::string& w : p.warnings) {
    r.out += "warning: " + w + "\n";
    r.notes.push_back("relay: warning: " + w);
  }
  return r;
}

}  // namespace pidlab
