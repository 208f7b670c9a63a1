#include "app/SimRunner.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "engine/Board.h"
#include "engine/EngineStartup.h"
#include "engine/SampleTick.h"
#include "engine/SettingRules.h"
#include "files/DataLogLine.h"
#include "files/ParameterFile.h"
#include "files/ProcessFile.h"

namespace pidlab {

const char* const kSimUsage =
    "usage: pidlab-sim [--ticks N] [--seed S] [--params FILE] [--at TICK name=value]... [name=value]...\n"
    "Runs the PID loop on the simulated process and prints one data-log line per tick:\n"
    "t y_f u x ref y_d u_pwm.\n"
    "  --ticks N            number of ticks (default 1000)\n"
    "  --seed S             seed of the measurement noise (default: the clock)\n"
    "  --process FILE       a mystery process file (--make-process), applied after\n"
    "                       --params; the process's settings (km T1 T2 tau sigma kind\n"
    "                       kv u0 Tz valve R) cannot be given beside it\n"
    "  --params FILE        parameter file as \"Save Pars\" writes it, loaded before the\n"
    "                       name=value settings (simulation stays on)\n"
    "  --at TICK name=value apply a setting just before tick TICK (0 = the first)\n"
    "Settings, by field name, through the same rules as the window:\n"
    "  reals    K Ti Td N h To k2 kr Ty Tu Tref Tnum km T1 T2 tau sigma load ref\n"
    "           u_man (only in manual mode) ref_low ref_high ref_per kv u0 Tz R\n"
    "  words    kind=lags|integrating|inverse-response\n"
    "           valve=linear|quick-opening|equal-percentage\n"
    "  integers quant N_pwm d_pwm AW_mode\n"
    "  flags    AW Integration Manual AutoRef PWM (0 or 1; Simulation is always on)\n"
    "  commands Reset=1 Calibrate=1\n"
    "The settings of the command line, and of one --at tick, are one set: their order\n"
    "does not matter. A setting without effect or not in force as given is named on stderr.\n"
    "Numbers on the command line use the point as decimal separator; the parameter\n"
    "file may use a point or a comma (as the desktop that saved it), not both.\n";

std::string Quoted(std::string_view text) {
  // Appended, not "'" + string: GCC 12 warns falsely (-Wrestrict) on that
  // concatenation at -O2 and above.
  std::string quoted = "'";
  quoted.append(CutForMessage(text)).append("'");
  return quoted;
}

namespace {

constexpr char kSep = '.';

// v as a window field shows it and a handler reads it back: 15 digits.
double ThroughFieldText(double v) {
  const Parsed<double> back = ParseReal(FormatReal(v, kSep), kSep);
  return back ? *back.value : v;
}

// The conversion message ("'<text>' is not a valid ...") with an overlong
// text cut as the step-test reader cuts it.
std::string ConversionMessage(std::string_view text, std::string_view message) {
  if (text.size() <= kMaxQuotedText) return std::string(message);
  const std::string_view rest = message.substr(std::min(message.size(), text.size() + 2));
  return Quoted(text) + std::string(rest);
}

Parsed<int64_t> ParseCount(std::string_view text, std::string_view what) {
  Parsed<int32_t> n = ParseInteger(text);
  if (!n) {
    // Plain digits that do not fit: name the limit rather than call them no number.
    const std::string_view digits = !text.empty() && text[0] == '+' ? text.substr(1) : text;
    const bool all_digits =
        !digits.empty() && digits.find_first_not_of("0123456789") == std::string_view::npos;
    if (all_digits) return {std::nullopt, std::string(what) + " must be at most 2147483647"};
    return {std::nullopt, ConversionMessage(text, n.message)};
  }
  if (*n.value < 0) return {std::nullopt, std::string(what) + " must not be negative"};
  return {*n.value, {}};
}

std::optional<SimSetting> SplitSetting(std::string_view arg) {
  const size_t eq = arg.find('=');
  if (eq == std::string_view::npos || eq == 0) return std::nullopt;
  return SimSetting{std::string(arg.substr(0, eq)), std::string(arg.substr(eq + 1))};
}

using RealRule = void (*)(ControllerState&, double);
using IntRule = void (*)(ControllerState&, int32_t);

struct RealName {
  const char* name;
  RealRule rule;
  double ControllerState::*value;  // where the rule keeps it, to tell a capped value
};
const RealName kReals[] = {
    {"K", SetK, &ControllerState::K},
    {"Ti", SetTi, &ControllerState::Ti},
    {"Td", SetTd, &ControllerState::Td},
    {"N", SetN, &ControllerState::N},
    {"h", SetH, &ControllerState::h},
    {"To", SetTo, &ControllerState::To},
    {"k2", SetK2, &ControllerState::k2},
    {"kr", SetKr, &ControllerState::kr},
    {"Ty", SetTy, &ControllerState::Ty},
    {"Tu", SetTu, &ControllerState::Tu},
    {"km", SetKm, &ControllerState::km},
    {"T1", SetT1, &ControllerState::T1},
    {"T2", SetT2, &ControllerState::T2},
    {"tau", SetTau, nullptr},
    {"sigma", SetSigma, &ControllerState::sigma},
    {"load", SetLoad, &ControllerState::load},
    {"ref", SetRef, &ControllerState::ref},
    {"u_man", SetUMan, &ControllerState::u_man},
    {"kv", SetKv, &ControllerState::kv},
    {"u0", SetU0, &ControllerState::u0},
    {"Tz", SetTz, &ControllerState::Tz},
    {"R", SetR, &ControllerState::R},
};

// The settings each kind reads beyond tau, and the valve's R: one given
// for a process that does not read it is named.
std::string UnreadByTheProcess(const ControllerState& s, const std::string& name) {
  const bool integrating = s.kind == ProcessKind::Integrating;
  const bool read = (name == "kv" || name == "u0")   ? integrating
                    : name == "Tz"                   ? s.kind == ProcessKind::InverseResponse
                    : (name == "km" || name == "T1") ? !integrating
                    : name == "R"                    ? s.valve == ValveKind::EqualPercentage
                                                     : true;
  if (read) return {};
  if (name == "R")
    return "R has no effect: it is the rangeability of the equal-percentage valve (valve=" +
           std::string(ValveKindName(s.valve)) + ")";
  return name + " has no effect on the process of kind=" + ProcessKindName(s.kind);
}

// Within one set, the order in which settings take effect: the entries the
// switches read, h (which the dead time and To depend on), the parameters,
// the commands, the modes, and u_man last, as it acts only in manual mode.
int Rank(const std::string& name) {
  if (name == "ref_low" || name == "ref_high" || name == "ref_per" || name == "Tnum" || name == "kind" ||
      name == "valve")
    return 0;
  if (name == "h") return 1;
  if (name == "Reset" || name == "Calibrate") return 3;
  if (name == "AW" || name == "Integration" || name == "Manual" || name == "AutoRef" || name == "PWM" ||
      name == "Simulation")
    return 4;
  if (name == "u_man") return 5;
  return 2;
}

// What a setting left in force differs from what was asked: the words for
// the operator, or an empty text.
std::string CappedOrIneffective(const ControllerState& s, const SimSetting& setting) {
  const std::string& name = setting.name;
  if (name == "Tu") return "Tu has no effect in simulation: it filters the output to the board";
  if (name == "u_man" && !s.Manual) return "u_man has no effect outside manual mode (Manual=1)";
  if (std::string unread = UnreadByTheProcess(s, name); !unread.empty()) return unread;
  const Parsed<double> asked = ParseReal(setting.value, kSep);
  if (!asked) return {};
  double used = *asked.value;
  if (name == "tau") {
    used = UsedDeadTime(s);
  } else {
    for (const RealName& r : kReals)
      if (name == r.name && r.value) used = s.*r.value;
  }
  if (name == "quant") used = s.quant;
  if (name == "d_pwm") used = s.d_pwm;
  if (name == "N_pwm") used = s.N_pwm;
  if (std::abs(used - *asked.value) <= 1e-12 * std::max(1.0, std::abs(*asked.value))) return {};
  return name + "=" + setting.value + " is not used as given: " + FormatReal(used, kSep) + " is in force";
}

struct IntName {
  const char* name;
  IntRule rule;
};
const IntName kInts[] = {
    {"quant", SetQuant},
    {"N_pwm", SetNpwm},
    {"d_pwm", SetDpwm},
    {"AW_mode", [](ControllerState& s, int32_t v) { s.AW_mode = v; }},
};

}  // namespace

Parsed<SimOptions> ParseSimArguments(const std::vector<std::string>& args) {
  SimOptions o;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    auto need = [&](size_t count) { return i + count < args.size(); };
    if (a == "--help" || a == "-h") {
      o.help = true;
    } else if (a == "--ticks") {
      if (!need(1)) return {std::nullopt, "--ticks needs a number"};
      auto n = ParseCount(args[++i], "--ticks");
      if (!n) return {std::nullopt, n.message};
      o.ticks = *n.value;
    } else if (a == "--seed") {
      if (!need(1)) return {std::nullopt, "--seed needs a number"};
      auto n = ParseCount(args[++i], "--seed");
      if (!n) return {std::nullopt, n.message};
      o.seed = static_cast<uint32_t>(*n.value);
    } else if (a == "--params") {
      if (!need(1)) return {std::nullopt, "--params needs a file name"};
      if (!o.params_file.empty()) return {std::nullopt, "--params may be given once"};
      o.params_file = args[++i];
      if (o.params_file.empty()) return {std::nullopt, "--params needs a file name"};
    } else if (a == "--process") {
      if (!need(1) || args[i + 1].empty() || !o.process_file.empty())
        return {std::nullopt, "--process takes one process file"};
      o.process_file = args[++i];
    } else if (a == "--at") {
      if (!need(2)) return {std::nullopt, "--at needs a tick and a name=value"};
      auto n = ParseCount(args[++i], "--at");
      if (!n) return {std::nullopt, n.message};
      auto setting = SplitSetting(args[++i]);
      if (!setting) return {std::nullopt, Quoted(args[i]) + " is not a name=value setting"};
      o.timed.push_back({*n.value, *setting});
    } else if (auto setting = SplitSetting(a); setting && a.rfind("--", 0) != 0) {
      o.settings.push_back(*setting);
    } else {
      return {std::nullopt, "unknown argument " + Quoted(a)};
    }
  }
  // A setting timed after the last tick would silently never act.
  for (const SimOptions::Timed& t : o.timed) {
    if (t.tick >= o.ticks) {
      return {std::nullopt, "--at " + std::to_string(t.tick) + " is not within the run of " +
                                std::to_string(o.ticks) + " ticks (0 to " + std::to_string(o.ticks - 1) +
                                ")"};
    }
  }
  if (!o.process_file.empty()) {
    auto hidden = [](const SimSetting& x) { return IsProcessSettingName(x.name); };
    for (const SimSetting& x : o.settings)
      if (hidden(x)) return {std::nullopt, x.name + " is set by the process file given with --process"};
    for (const SimOptions::Timed& t : o.timed)
      if (hidden(t.setting))
        return {std::nullopt, t.setting.name + " is set by the process file given with --process"};
  }
  std::stable_sort(o.timed.begin(), o.timed.end(),
                   [](const SimOptions::Timed& x, const SimOptions::Timed& y) { return x.tick < y.tick; });
  return {o, {}};
}

std::string ApplySimSetting(ControllerState& s, SimEntries& entries, const SimSetting& setting) {
  const std::string& name = setting.name;
  // A message names the setting: a command line may hold many.
  auto real = [&]() {
    auto v = ParseReal(setting.value, kSep);
    if (!v) v.message = name + ": " + ConversionMessage(setting.value, v.message);
    return v;
  };
  auto integer = [&]() {
    auto v = ParseInteger(setting.value);
    if (!v) v.message = name + ": " + ConversionMessage(setting.value, v.message);
    return v;
  };

  for (const RealName& r : kReals) {
    if (name == r.name) {
      auto v = real();
      if (!v) return v.message;
      r.rule(s, *v.value);
      return {};
    }
  }
  for (const IntName& r : kInts) {
    if (name == r.name) {
      auto v = integer();
      if (!v) return v.message;
      // The anti-windup method has three meanings; anything else is refused.
      if (name == "AW_mode" && (*v.value < 0 || *v.value >= ControllerState::AW_modes)) {
        return "AW_mode must be 0 to " + std::to_string(ControllerState::AW_modes - 1);
      }
      r.rule(s, *v.value);
      return {};
    }
  }

  if (name == "kind" || name == "valve") {
    if (name == "kind") {
      const std::optional<ProcessKind> kind = ParseProcessKind(setting.value);
      if (!kind)
        return "kind: " + Quoted(setting.value) + " is not a process kind (" + ProcessKindWords() + ")";
      SetKind(s, *kind);
    } else {
      const std::optional<ValveKind> valve = ParseValveKind(setting.value);
      if (!valve)
        return "valve: " + Quoted(setting.value) + " is not a valve characteristic (" + ValveKindWords() +
               ")";
      SetValve(s, *valve);
    }
    return {};
  }

  if (name == "Tref" || name == "Tnum" || name == "ref_low" || name == "ref_high" || name == "ref_per") {
    auto v = real();
    if (!v) return v.message;
    if (name == "Tref") {
      SetTref(s, *v.value, entries.Tnum);
    } else if (name == "Tnum") {
      // The lead takes effect with the filter time constant, as with the window's "Tref".
      entries.Tnum = *v.value;
      SetTref(s, s.Tref, entries.Tnum);
    } else if (name == "ref_low") {
      // As the window's fields: the square wave takes them when AutoRef is switched on.
      entries.ref_low = *v.value;
    } else if (name == "ref_high") {
      entries.ref_high = *v.value;
    } else {
      entries.ref_per = *v.value;
    }
    return {};
  }

  const bool is_flag = name == "AW" || name == "Integration" || name == "Manual" || name == "AutoRef" ||
                       name == "PWM" || name == "Simulation" || name == "Reset" || name == "Calibrate";
  if (!is_flag) return "unknown setting " + Quoted(name);
  auto v = integer();
  if (!v) return v.message;
  const bool on = *v.value != 0;
  // Switches act only on a change of state, as the window's check boxes do.
  if (name == "AW") {
    SetAW(s, on);
  } else if (name == "Integration") {
    if (on != s.Integration) SetIntegration(s, on);
  } else if (name == "Manual") {
    if (on != s.Manual) SetManual(s, on);
  } else if (name == "AutoRef") {
    if (on != s.AutoRef) SetAutoRef(s, on, entries.ref_low, entries.ref_high, entries.ref_per);
  } else if (name == "PWM") {
    s.PWM = on;
  } else if (name == "Simulation") {
    if (!on) return "Simulation is always on in pidlab-sim";
  } else if (name == "Reset") {
    if (on) ResetIntegral(s);
  } else if (on) {
    Calibrate(s);
  }
  return {};
}

std::string ApplySimSettings(ControllerState& s, SimEntries& entries, const std::vector<SimSetting>& settings,
                             const std::function<void(std::string_view)>& warn) {
  std::vector<const SimSetting*> ordered;
  for (const SimSetting& setting : settings) ordered.push_back(&setting);
  std::stable_sort(ordered.begin(), ordered.end(),
                   [](const SimSetting* a, const SimSetting* b) { return Rank(a->name) < Rank(b->name); });
  for (const SimSetting* setting : ordered) {
    if (std::string msg = ApplySimSetting(s, entries, *setting); !msg.empty()) return msg;
    if (warn) {
      if (std::string why = CappedOrIneffective(s, *setting); !why.empty()) warn(why);
    }
  }
  return {};
}

std::string ApplySimParameterFile(ControllerState& s, SimEntries& entries, const std::string& path,
                                  bool* no_known_key, std::string* process_file) {
  // As in the window right after start-up, where the simulation box is off:
  // the file's process values pass through their rules as the box goes on.
  SwitchesBefore before = SwitchesOf(s);
  before.Simulation = false;
  const ParameterLoadResult loaded = LoadParameterFile(s, path, kSep);
  if (!loaded) {
    if (loaded.status != ParameterLoadStatus::NotANumber) return path + ": " + loaded.message;
    return path + ", key " + loaded.key + ": " + ConversionMessage(loaded.text, loaded.message);
  }
  if (no_known_key) *no_known_key = loaded.known_keys == 0;
  if (process_file) *process_file = loaded.process_file;
  // The window shows the loaded values in its fields with 15 digits, and the
  // boxes the load turns on read them back from there: pass the values the
  // boxes read through the same text, so that a file with 17-digit values
  // gives the window's very lines.
  for (double* v : {&s.km, &s.T1, &s.T2, &s.ref_low, &s.ref_high}) *v = ThroughFieldText(*v);
  s.tau = ThroughFieldText(ShownDeadTime(s));
  s.Simulation = true;
  ApplyLoadedSwitches(s, before);
  // The window's fields show the loaded values; a later AutoRef=1 reads them.
  entries.ref_low = s.ref_low;
  entries.ref_high = s.ref_high;
  entries.ref_per = s.ref_per;
  return {};
}

namespace {

// The settings timed for the same tick, from next on; next moves past them.
std::vector<SimSetting> TimedSet(const std::vector<SimOptions::Timed>& timed, size_t& next) {
  std::vector<SimSetting> set;
  const int64_t tick = timed[next].tick;
  for (; next < timed.size() && timed[next].tick == tick; ++next) set.push_back(timed[next].setting);
  return set;
}

class SinkHooks final : public TickHooks {
 public:
  explicit SinkHooks(const LogSink& sink) : sink_(sink) {}
  void WriteLogLine(ControllerState& s, const TickValues&) override {
    const size_t n = FormatLogLine(s, LogLayout::TwoInputs, line_);
    if (!sink_(std::string_view(line_, n))) stopped = true;
  }
  bool stopped = false;

 private:
  const LogSink& sink_;
  char line_[kLogLineCapacity];
};

}  // namespace

std::string PrepareSimulation(ControllerState& s, Board& board, SimEntries& entries,
                              const SimOptions& options, const std::function<void(std::string_view)>& warn) {
  StartEngine(s, board, options.seed);
  SetSimulation(s, true, CurrentProcessEntries(s));
  std::string process_file = options.process_file;
  if (!options.params_file.empty()) {
    bool no_known_key = false;
    std::string named;
    if (std::string msg = ApplySimParameterFile(s, entries, options.params_file, &no_known_key, &named);
        !msg.empty())
      return msg;
    if (no_known_key && warn) {
      warn(options.params_file + " holds no parameter this program knows: is it the right file?");
    }
    // A set saved with an exercise's process loaded runs on that process, as
    // Load Pars in the window does; --process, when given, is the one in force.
    if (process_file.empty() && !named.empty()) {
      process_file = named;
      auto hidden = [](const SimSetting& x) { return IsProcessSettingName(x.name); };
      const bool timed_hidden = std::any_of(options.timed.begin(), options.timed.end(),
                                            [&](const SimOptions::Timed& t) { return hidden(t.setting); });
      if (std::any_of(options.settings.begin(), options.settings.end(), hidden) || timed_hidden)
        return options.params_file + " names the process file " + Quoted(named) +
               ": its settings cannot be given on the command line";
    }
  }
  if (!process_file.empty()) {
    const Parsed<ProcessSettings> p = ReadProcessFile(process_file);
    if (!p) return process_file + ": " + p.message;
    ProcessSettings values = *p.value;
    for (size_t i = 0; i < kProcessSettingNames.size(); ++i) {
      if (!ApplySimSetting(s, entries,
                           {kProcessSettingNames[i], FormatReal(ProcessSettingOf(values, i), kSep)})
               .empty())
        return process_file + ": the process file holds a setting the program refuses";
    }
    ApplyKindSettings(s, values.kind);
  }
  if (std::string msg = ApplySimSettings(s, entries, options.settings, warn); !msg.empty()) return msg;
  // Timed settings are checked before the run, so a typo does not cost a long
  // run, and their warnings come once, before it.
  {
    auto probe = std::make_unique<ControllerState>(s);
    SimEntries probe_entries = entries;
    for (size_t next = 0; next < options.timed.size();) {
      const int64_t tick = options.timed[next].tick;
      const std::vector<SimSetting> set = TimedSet(options.timed, next);
      const auto warn_at = [&](std::string_view text) {
        if (warn) warn("--at " + std::to_string(tick) + ": " + std::string(text));
      };
      if (std::string msg = ApplySimSettings(*probe, probe_entries, set, warn_at); !msg.empty())
        return "--at " + std::to_string(tick) + ": " + msg;
    }
  }
  return {};
}

std::string RunSimulation(const SimOptions& options, const LogSink& sink,
                          const std::function<void(std::string_view)>& warn) {
  auto s = std::make_unique<ControllerState>();
  NoBoard board;
  SimEntries entries;
  if (std::string msg = PrepareSimulation(*s, board, entries, options, warn); !msg.empty()) return msg;

  s->logging = true;  // every tick hands its line to the sink
  SinkHooks hooks(sink);
  size_t next = 0;
  for (int64_t k = 0; k < options.ticks && !hooks.stopped; ++k) {
    if (next < options.timed.size() && options.timed[next].tick <= k) {
      ApplySimSettings(*s, entries, TimedSet(options.timed, next));
    }
    SampleTick(*s, board, hooks);
  }
  return {};
}

}  // namespace pidlab
