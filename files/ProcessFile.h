#pragma once
// The mystery process file a teacher hands to a class: the simulated
// process's settings (km, T1, T2, tau, sigma) in a form an editor does not
// show as numbers, so that a student who opens the file does not read the
// answer of an identification exercise. It is an obfuscation, not a secret:
// the program that runs the file can read it, and so can a determined
// reader. A check over the settings tells a damaged or edited file from a
// good one; no message ever quotes what the file decodes to.
//
// The text: a first line "pidlab process 1", then the settings'
// text "km=...\nT1=...\n..." followed by its check, each byte mixed with a
// fixed key stream and written as two hex digits, 64 digits a line.

#include <array>
#include <string>
#include <string_view>

#include "engine/ControllerState.h"
#include "engine/NumberText.h"
#include "engine/SettingRules.h"

namespace pidlab {

struct ProcessSettings {
  double km = 0, T1 = 0, T2 = 0, tau = 0, sigma = 0;
  KindSettings kind = {};  // the default: two lags behind a linear valve
};

// The settings the state's process runs on, and the same into a state
// through the setting rules the process fields use (then Discretise).
ProcessSettings ProcessSettingsOf(const ControllerState& s);
void ApplyProcessSettings(ControllerState& s, const ProcessSettings& p);

// The names in the order the file and --reveal hold them.
inline constexpr std::array<const char*, 5> kProcessSettingNames{"km", "T1", "T2", "tau", "sigma"};
double& ProcessSettingOf(ProcessSettings& p, size_t index);
// The kind's settings, after the five above, held only for a process other
// than two lags behind a linear valve (a file without them is of that one).
inline constexpr std::array<const char*, 6> kProcessKindSettingNames{"kind", "kv", "u0", "Tz", "valve", "R"};
// Whether name is one of the process's settings (either list).
bool IsProcessSettingName(std::string_view name);
// name=value lines of the kind's settings, none for the default.
std::string KindSettingsText(const KindSettings& k, char decimal_sep);

inline constexpr const char* kProcessFileHeading = "pidlab process 1";

std::string FormatProcessFile(const ProcessSettings& p);

// Refused without quoting the content: not a process file, damaged, a
// setting missing or not finite.
Parsed<ProcessSettings> ParseProcessFile(std::string_view text);
Parsed<ProcessSettings> ReadProcessFile(const std::string& path);

// "km=1.5\nT1=3\n..." with the point, as --make-process takes them back.
std::string ProcessSettingsText(const ProcessSettings& p);

}  // namespace pidlab
