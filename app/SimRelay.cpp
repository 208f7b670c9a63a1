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
    "Prints the defaults it took, one line per whole cycle (period, peak-to-peak\n"
    "amplitude of y_f), the describing function's raw Ku = 4 D / (pi sqrt(a^2 - E^2))\n"
    "and Pu, then the model k0 e^(-L s)/(1 + T s) through the measured point of the\n"
    "frequency response and the static gain, the exact Ku and Pu of that model's\n"
    "sampled loop, the proposals with their predicted responses and \"warning:\"\n"
    "lines (the static gain's source and offset among them, also on stderr).\n"
    "  --relay D        relay amplitude, V (greater than 0)\n"
    "  --hysteresis E   hysteresis on the error, V (default: 3 standard deviations of\n"
    "                   y_f over the settled stretch before the relay)\n"
    "  --bias U         output between the two levels, V (default: the mean output\n"
    "                   over that stretch, the last quarter of --ticks, at most 500)\n"
    "  --relay-log      also print the data-log line of every tick\n"
    "  --max-cycles N   give up after N cycles (default 20, 3 to 100)\n"
    "  --max-time S     give up after S seconds of relay (default 3600)\n"
    "The settings are those of the plain run (pidlab-sim --help).\n"
    "Exit status: 0 converged, 1 no convergence or no model (the reason on stderr),\n"
    "2 a bad argument or setting.\n";

namespace {

constexpr char kSep = '.';
constexpr int kDigits = 4;  // significant digits of the figures
constexpr int64_t kSettledTicks = 500;
constexpr int64_t kLeastSettledTicks = 10;

std::string Figure(double v) {
  return FormatGeneral(v, kDigits, kSep);
}

class LogHooks final : public TickHooks {
 public:
  explicit LogHooks(std::string& out) : out_(out) {}
  void WriteLogLine(ControllerState& s, const TickValues&) override {
    out_.append(line_, FormatLogLine(s, LogLayout::TwoInputs, line_));
  }

 private:
  std::string& out_;
  char line_[kLogLineCapacity];
};

std::string CycleLine(int index, const RelayCycle& c) {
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
  // The settled stretch before the relay: the last quarter of the run, at
  // most kSettledTicks ticks.
  const int64_t settled = std::min<int64_t>(kSettledTicks, options.run.ticks / 4);
  std::vector<double> u_before, y_before;
  for (int64_t k = 0; k < options.run.ticks; ++k) {
    for (; next < options.run.timed.size() && options.run.timed[next].tick <= k; ++next) {
      ApplySimSetting(*s, entries, options.run.timed[next].setting);
    }
    SampleTick(*s, board, hooks);
    if (k >= options.run.ticks - settled) {
      u_before.push_back(s->u);
      y_before.push_back(s->y_f);
    }
  }
  std::optional<SettledStretch> before;
  if (settled >= kLeastSettledTicks) before = MeasureSettled(u_before, y_before);

  RelaySettings set = options.relay;
  set.eps = options.eps.value_or(before ? HysteresisFromNoise(*before) : DefaultRelayHysteresis(*s));
  set.u0 = options.bias.value_or(before ? before->u : s->Manual ? s->u_man : s->u);
  if (!options.eps) {
    r.out += "hysteresis " + Figure(set.eps) + " V: " +
             (before ? "3 standard deviations of y_f over the last " + std::to_string(settled) +
                           " ticks before the relay (" + Figure(before->y_deviation) + " V)"
                     : std::string("3 standard deviations of the simulated noise (sigma/12)")) +
             "\n";
  }
  if (!options.bias) {
    r.out += "bias " + Figure(set.u0) + " V: " +
             (before ? "the mean output over the same ticks" : std::string("the output at the start")) + "\n";
  }
  if (std::string why = StartRelay(*s, set); !why.empty()) {
    r.exit_code = 2;
    r.notes.push_back("relay: " + why);
    return r;
  }
  int32_t shown = 0;
  while (s->relay.running) {
    SampleTick(*s, board, hooks);
    for (; shown < s->relay.n_cycles; ++shown) {
      r.out += CycleLine(shown + 1, s->relay.cycles[static_cast<size_t>(shown)]);
    }
  }

  const RelayState& relay = s->relay;
  const RelayProposals p = ProposeFromRelay(relay, before, {s->h, s->N, s->c_h}, kSep);
  if (!p.describing.refusal.empty() || p.describing.Ku == 0) {
    r.exit_code = 1;
    r.notes.push_back(std::string("relay: ") + RelayEndText(relay.end) + ": " + p.refusal);
    return r;
  }
  r.out += "describing function: Ku = " + Figure(p.describing.Ku) + ", Pu = " + Figure(p.describing.Pu) +
           " s (4 d/(pi sqrt(a^2 - eps^2)) and the period)\n";
  if (!p.refusal.empty()) {
    r.exit_code = 1;
    r.notes.push_back("relay: " + p.refusal);
    for (const std::string& w : p.warnings) r.notes.push_back("relay: warning: " + w);
    return r;
  }
  r.out += "Ku = " + Figure(p.model.Ku) + "\n";
  r.out += "Pu = " + Figure(p.model.Pu) + " s\n";
  r.out += "model: k0 = " + Figure(p.model.k0) + ", L = " + Figure(p.model.L) + " s (process dead time " +
           Figure(p.model.tau) + " s), T = " + Figure(p.model.T) + " s\n\n";
  r.out += FormatRuleTable(p.rows, kSep);
  for (const std::string& w : p.warnings) {
    r.out += "warning: " + w + "\n";
    r.notes.push_back("relay: warning: " + w);
  }
  return r;
}

}  // namespace pidlab
