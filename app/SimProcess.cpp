/*
 * Writes and reads the process files of an identification exercise. ParseProcessFileArguments
 * chooses between --make-process and --reveal, requires each process setting exactly once, and
 * allows each kind or valve setting at most once. For --reveal, RunProcessFile reads the file and
 * prints its settings. For --make-process, it passes every value through ApplySimSetting on a
 * fresh ControllerState, reads back what the state took, notes any change on stderr and formats
 * the file from the taken values. The required settings are applied first, then kind and valve,
 * then the settings judged against them.
 */
#include "app/SimProcess.h"

#include <algorithm>
#include <memory>

#include "app/SimRunner.h"
#include "engine/ControllerState.h"
#include "engine/SettingRules.h"
#include "files/ProcessFile.h"

namespace pidlab {

const char* const kProcessFileUsage =
    "usage: pidlab-sim --make-process km=K T1=T T2=T tau=T sigma=S [kind=KIND kv=.. u0=.. Tz=..\n"
    "                  valve=VALVE R=..] > FILE\n"
    "       pidlab-sim --reveal FILE\n"
    "--make-process writes a process file for an identification exercise: the\n"
    "simulated process's settings, not readable as numbers in an editor. It is an\n"
    "obfuscation, not a secret. The process kind and the valve (as pidlab-sim's\n"
    "settings kind=, kv=, u0=, Tz=, valve=, R=) may be given, each once; without\n"
    "them the process is two lags behind a linear valve. The values pass the setting rules first, as the\n"
    "window would take them; a value they change is said on stderr.\n"
    "--reveal prints a process file's settings in the form --make-process takes.\n"
    "Run the loop on it with --process FILE, or \"Load process...\" in the window.\n"
    "Exit status: 0 done, 2 a bad argument or a file that is not a good process file.\n";

bool WantsProcessFile(const std::vector<std::string>& args) {
  // Either flag routes the arguments here.
  return std::find(args.begin(), args.end(), "--make-process") != args.end() ||
         std::find(args.begin(), args.end(), "--reveal") != args.end();
}

Parsed<ProcessFileOptions> ParseProcessFileArguments(const std::vector<std::string>& args) {
  ProcessFileOptions o;
  bool make = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--help" || a == "-h") {
      o.help = true;
    } else if (a == "--make-process") {
      make = true;
    } else if (a == "--reveal") {
      // A second --reveal, or a --reveal with nothing after it, gives the same message.
      if (i + 1 >= args.size() || !o.file.empty()) return {std::nullopt, "--reveal takes one file"};
      o.reveal = true;
      o.file = args[++i];
    } else if (const size_t eq = a.find('='); eq != std::string::npos && eq > 0 && a.rfind("--", 0) != 0) {
      o.settings.emplace_back(a.substr(0, eq), a.substr(eq + 1));
    } else {
      return {std::nullopt, "unknown argument '" + CutForMessage(a) + "'"};
    }
  }
  // With --help the remaining checks are skipped, so --help alone is accepted.
  if (o.help) return {o, {}};
  // Equal flags cover both cases: neither mode given, or both.
  if (make == o.reveal)
    return {std::nullopt, "give either --make-process with the settings or --reveal FILE"};
  if (o.reveal && !o.settings.empty()) return {std::nullopt, "--reveal takes no settings"};
  if (make) {
    // Each name in kProcessSettingNames must appear exactly once; a missing or doubled name is
    // named in the message.
    for (const char* name : kProcessSettingNames) {
      const auto n =
          std::count_if(o.settings.begin(), o.settings.end(), [&](const auto& s) { return s.first == name; });
      if (n != 1) return {std::nullopt, std::string("--make-process needs ") + name + "= once"};
    }
    // The kind and valve settings are optional, but none may repeat.
    for (const char* name : kProcessKindSettingNames) {
      const auto n =
          std::count_if(o.settings.begin(), o.settings.end(), [&](const auto& s) { return s.first == name; });
      if (n > 1) return {std::nullopt, std::string("--make-process takes ") + name + "= once"};
    }
    // Names outside both lists are refused, so RunProcessFile receives only process settings.
    for (const auto& s : o.settings) {
      if (!IsProcessSettingName(s.first))
        return {std::nullopt,
                Quoted(s.first) +
                    " is not a process setting (km, T1, T2, tau, sigma, kind, kv, u0, Tz, valve, R)"};
    }
  }
  return {o, {}};
}

ProcessFileOutcome RunProcessFile(const ProcessFileOptions& options) {
  ProcessFileOutcome r;
  if (options.reveal) {
    const Parsed<ProcessSettings> p = ReadProcessFile(options.file);
    if (!p) return {2, {}, {options.file + ": " + p.message}};
    r.out = ProcessSettingsText(*p.value);
    return r;
  }
  // Through the setting rules, so that the file holds what a run will use.
  auto s = std::make_unique<ControllerState>();
  SimEntries entries;
  ProcessSettings p;
  // The parse has required each of these names exactly once, and that is what allows it to be
  // dereferenced; i is the same index ProcessSettingOf uses to read and write a field.
  for (size_t i = 0; i < kProcessSettingNames.size(); ++i) {
    const auto it = std::find_if(options.settings.begin(), options.settings.end(),
                                 [&](const auto& x) { return x.first == kProcessSettingNames[i]; });
    if (std::string msg = ApplySimSetting(*s, entries, {it->first, it->second}); !msg.empty())
      return {2, {}, {msg}};
    // The state's values after the setting rules are gathered into a ProcessSettings, so
    // ProcessSettingOf can pick field i from it.
    ProcessSettings from_state{s->km, s->T1, s->T2, s->tau, s->sigma};
    const double taken = ProcessSettingOf(from_state, i);
    ProcessSettingOf(p, i) = taken;
    // The comparison is of text, so an equal value written in a form other than FormatReal's also
    // gets a note.
    if (FormatReal(taken, '.') != it->second)
      r.notes.push_back(it->first + "=" + it->second + " is kept as " + FormatReal(taken, '.'));
  }
  // The kind first: a setting of the kind is then judged against it.
  std::vector<std::pair<std::string, std::string>> kind_settings;
  for (const auto& x : options.settings)
    if (std::find(kProcessSettingNames.begin(), kProcessSettingNames.end(), x.first) ==
        kProcessSettingNames.end())
      kind_settings.push_back(x);
  // stable_partition moves kind and valve to the front and keeps the rest in command-line order,
  // so kv, u0, Tz and R are judged after the kind they belong to.
  std::stable_partition(kind_settings.begin(), kind_settings.end(),
                        [](const auto& x) { return x.first == "kind" || x.first == "valve"; });
  for (const auto& [name, value] : kind_settings) {
    if (std::string msg = ApplySimSetting(*s, entries, {name, value}); !msg.empty()) return {2, {}, {msg}};
    // kind and valve get no kept-as note, as they are read back as a whole by CurrentKindSettings.
    if (name == "kind" || name == "valve") continue;
    // The parse refused all other names, so a name reaching here is kv, u0, Tz or R, and the last
    // branch stands for R.
    const double taken = name == "kv" ? s->kv : name == "u0" ? s->u0 : name == "Tz" ? s->Tz : s->R;
    if (FormatReal(taken, '.') != value)
      r.notes.push_back(name + "=" + value + " is kept as " + FormatReal(taken, '.'));
  }
  // The kind part of the file comes from the state after all settings, not from the given text.
  p.kind = CurrentKindSettings(*s);
  r.out = FormatProcessFile(p);
  return r;
}

}  // namespace pidlab
