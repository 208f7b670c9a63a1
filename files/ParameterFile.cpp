#include "files/ParameterFile.h"

#include <algorithm>
#include <cstdio>
#include <optional>
#include <string_view>

#include "engine/NumberText.h"
#include "engine/Numeric.h"
#include "engine/ProcessModel.h"
#include "engine/SettingRules.h"
#include "files/FileMessages.h"
#include "files/FileSeparator.h"
#include "files/TextFile.h"

namespace pidlab {

namespace {

enum class Rule {
  K,       // SetK
  Ti,      // SetTi
  H,       // at least 0.001, raises To
  Stored,  // the real as read
  RefPer,  // real, truncated toward zero
  Flag,    // integer != 0
  Kind,    // a process kind's word
  Valve,   // a valve characteristic's word
};

struct KeyRule {
  std::string_view key;
  Rule rule;
  double ControllerState::*real = nullptr;
  bool ControllerState::*flag = nullptr;
};

// The pairs in the order the writer puts them. "To" comes after "h": the h
// pair raises To to at least h, and the To pair then restores the saved value.
const KeyRule kKeys[] = {
    {"K", Rule::K, &ControllerState::K},
    {"Ti", Rule::Ti, &ControllerState::Ti},
    {"Td", Rule::Stored, &ControllerState::Td},
    {"N", Rule::Stored, &ControllerState::N},
    {"h", Rule::H, &ControllerState::h},
    {"To", Rule::Stored, &ControllerState::To},
    {"k2", Rule::Stored, &ControllerState::k2},
    {"kr", Rule::Stored, &ControllerState::kr},
    {"Ty", Rule::Stored, &ControllerState::Ty},
    {"km", Rule::Stored, &ControllerState::km},
    {"T1", Rule::Stored, &ControllerState::T1},
    {"T2", Rule::Stored, &ControllerState::T2},
    {"tau", Rule::Stored, &ControllerState::tau},
    {"sigma", Rule::Stored, &ControllerState::sigma},
    {"ref_low", Rule::Stored, &ControllerState::ref_low},
    {"ref_high", Rule::Stored, &ControllerState::ref_high},
    {"ref_per", Rule::RefPer},
    {"Simulation", Rule::Flag, nullptr, &ControllerState::Simulation},
    {"Manual", Rule::Flag, nullptr, &ControllerState::Manual},
    {"AutoRef", Rule::Flag, nullptr, &ControllerState::AutoRef},
    {"t_scale", Rule::Stored, &ControllerState::t_scale},
    // Written only for a process other than two lags behind a linear valve,
    // so that a set of the default process is saved as it always was.
    {"kind", Rule::Kind},
    {"kv", Rule::Stored, &ControllerState::kv},
    {"u0", Rule::Stored, &ControllerState::u0},
    {"Tz", Rule::Stored, &ControllerState::Tz},
    {"valve", Rule::Valve},
    {"R", Rule::Stored, &ControllerState::R},
};

bool IsKindKey(std::string_view key) {
  return key == "kind" || key == "kv" || key == "u0" || key == "Tz" || key == "valve" || key == "R";
}

bool IsProcessKey(std::string_view key) {
  return key == "km" || key == "T1" || key == "T2" || key == "tau";
}

bool DefaultKind(const ControllerState& s) {
  return s.kind == ProcessKind::Lags && s.valve == ValveKind::Linear;
}

const KeyRule* FindKey(std::string_view key) {
  for (const KeyRule& k : kKeys)
    if (k.key == key) return &k;
  return nullptr;
}

// Values stored as read are brought to what the loop actually uses (the
// bounds of their setting rules), so the state and the fields never show a
// value the tick silently replaces: To below h (the tracking law would be
// unstable), negative filter times (the filters would diverge), lags below
// the model's floor, a negative dead time.
void HoldUsedValues(ControllerState& s) {
  s.To = std::max(s.To, RuleH(s.h));
  s.Td = RuleTd(s.Td);
  s.N = RuleN(s.N);
  s.Ty = RuleNonNegative(s.Ty);
  s.T1 = RuleLag(s.T1);
  s.T2 = RuleLag(s.T2);
  s.tau = RuleNonNegative(s.tau);
  s.Tz = RuleLag(s.Tz);
  s.R = RuleRangeability(s.R);
}

// A kind or valve word the program does not know: the message, before any
// pair is applied (a file from a newer version must not half load onto
// another process).
std::string UnknownWord(std::string_view text) {
  TextTokens tokens(text);
  for (;;) {
    const std::optional<std::string_view> key = tokens.Next();
    if (!key) return {};
    const std::optional<std::string_view> value = tokens.Next();
    if (!value) return {};
    if (*key == "kind" && !ParseProcessKind(*value))
      return std::string("kind '")
          .append(CutForMessage(*value))
          .append("' is not a process kind this program knows (")
          .append(ProcessKindWords())
          .append(")");
    if (*key == "valve" && !ParseValveKind(*value))
      return std::string("valve '")
          .append(CutForMessage(*value))
          .append("' is not a valve characteristic this program knows (")
          .append(ValveKindWords())
          .append(")");
  }
}

ParameterLoadResult NotANumber(const KeyRule& k, std::string_view text, ExpectedNumber expected,
                               std::string message) {
  ParameterLoadResult r;
  r.status = ParameterLoadStatus::NotANumber;
  r.key = k.key;
  r.text = text;
  r.expected = expected;
  r.message = std::move(message);
  return r;
}

// Applies one pair of a known key; a result with a message on a failed conversion.
std::optional<ParameterLoadResult> ApplyPair(ControllerState& s, const KeyRule& k, std::string_view text,
                                             char sep) {
  if (k.rule == Rule::Kind) {
    s.kind = ParseProcessKind(text).value_or(s.kind);  // checked before the first pair
    return std::nullopt;
  }
  if (k.rule == Rule::Valve) {
    s.valve = ParseValveKind(text).value_or(s.valve);
    return std::nullopt;
  }
  if (k.rule == Rule::Flag) {
    const Parsed<int32_t> v = ParseInteger(text);
    if (!v) return NotANumber(k, text, ExpectedNumber::Integer, v.message);
    s.*k.flag = *v.value != 0;
    return std::nullopt;
  }
  const Parsed<double> v = ParseReal(text, sep);
  if (!v) return NotANumber(k, text, ExpectedNumber::Real, v.message);
  const double value = *v.value;  // always finite: ParseReal refuses what overflows
  switch (k.rule) {
    case Rule::K:
      SetK(s, value);
      break;
    case Rule::Ti:
      SetTi(s, value);
      break;
    case Rule::H:
      // Not SetH: the dead-time split and the model follow once, after the last pair.
      s.h = RuleH(value);
      s.To = std::max(s.To, s.h);
      break;
    case Rule::RefPer:
      s.ref_per = TruncToInt32(value);
      break;
    case Rule::Stored:
      s.*k.real = value;
      break;
    case Rule::Flag:
    case Rule::Kind:
    case Rule::Valve:
      break;
  }
  return std::nullopt;
}

constexpr std::string_view kProcessFileKey = "process_file";

constexpr char kHexDigits[] = "0123456789ABCDEF";

std::string EncodePath(std::string_view path) {
  std::string out;
  for (size_t i = 0; i < path.size(); ++i) {
    const auto c = static_cast<unsigned char>(path[i]);
    const bool number_like =
        i == 0 && ((c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.' || c == ',');
    if (c <= ' ' || c == 0x7F || c == '%' || number_like) {
      out += '%';
      out += kHexDigits[c >> 4];
      out += kHexDigits[c & 15];
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// A '%' without two hex digits after it stays as it stands.
std::string DecodePath(std::string_view text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size() && HexDigit(text[i + 1]) >= 0 && HexDigit(text[i + 2]) >= 0) {
      out += static_cast<char>(HexDigit(text[i + 1]) << 4 | HexDigit(text[i + 2]));
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

}  // namespace

std::string SaveParameterFile(const ControllerState& s, const std::string& path, char decimal_sep,
                              const std::string& process_file) {
  std::string text;
  for (const KeyRule& k : kKeys) {
    if (IsKindKey(k.key) && DefaultKind(s)) continue;
    text += k.key;
    text += ' ';
    switch (k.rule) {
      case Rule::Flag:
        text += s.*k.flag ? '1' : '0';
        break;
      case Rule::RefPer:
        text += FormatReal(s.ref_per, decimal_sep);  // an integer: no separator, no exponent
        break;
      case Rule::Kind:
        text += ProcessKindName(s.kind);
        break;
      case Rule::Valve:
        text += ValveKindName(s.valve);
        break;
      default:
        text += FormatReal(s.*k.real, decimal_sep);
        break;
    }
    text += '\n';
  }
  if (!process_file.empty()) text += std::string(kProcessFileKey) + ' ' + EncodePath(process_file) + '\n';
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return std::string(kFileNotOpenedMessage);
  const bool written = std::fwrite(text.data(), 1, text.size(), f) == text.size();
  const bool closed = std::fclose(f) == 0;  // the last buffered bytes can still fail here
  return written && closed ? std::string() : std::string(kFileNotWrittenMessage);
}

ParameterLoadResult LoadParameterFile(ControllerState& s, const std::string& path, char decimal_sep) {
  const TextFile file = ReadTextFile(path);
  ParameterLoadResult r;
  switch (file.status) {
    case TextFile::Status::Read:
      return ApplyParameterText(s, file.text, decimal_sep);
    case TextFile::Status::NotOpened:
      r.status = ParameterLoadStatus::CannotOpen;
      r.message = kFileNotOpenedMessage;
      break;
    case TextFile::Status::TooLarge:
      r.status = ParameterLoadStatus::TooLarge;
      r.message = kFileTooLargeMessage;
      break;
  }
  return r;
}

ParameterLoadResult ApplyParameterText(ControllerState& s, std::string_view text, char decimal_sep) {
  const Parsed<char> sep = FileDecimalSeparator(text, decimal_sep);
  if (!sep) {
    ParameterLoadResult mixed;
    mixed.status = ParameterLoadStatus::MixedSeparators;
    mixed.message = sep.message;
    return mixed;
  }
  if (std::string unknown = UnknownWord(text); !unknown.empty()) {
    ParameterLoadResult refused;
    refused.status = ParameterLoadStatus::UnknownWord;
    refused.message = std::move(unknown);
    return refused;
  }
  ParameterLoadResult result;
  bool process_key = false, kind_key = false, valve_key = false;
  TextTokens tokens(text);
  for (;;) {
    const std::optional<std::string_view> key = tokens.Next();
    if (!key) break;
    const std::optional<std::string_view> value = tokens.Next();
    if (!value) break;  // a last key without a value
    if (*key == kProcessFileKey) {
      result.process_file = DecodePath(*value);
      continue;
    }
    const KeyRule* k = FindKey(*key);
    if (!k) continue;
    ++result.known_keys;
    process_key |= IsProcessKey(k->key);
    kind_key |= k->rule == Rule::Kind;
    valve_key |= k->rule == Rule::Valve;
    if (auto failed = ApplyPair(s, *k, *value, *sep.value)) {
      failed->known_keys = result.known_keys;
      failed->process_file = std::move(result.process_file);
      result = std::move(*failed);
      break;
    }
  }
  // A set that names the process but not its kind was saved of two lags
  // behind a linear valve (before the kinds, or of the default process).
  if (process_key && !kind_key) s.kind = ProcessKind::Lags;
  if (process_key && !valve_key) s.valve = ValveKind::Linear;
  // Also after a pair that failed: the values applied before it are in force,
  // so the model and the dead time must follow them as after a whole load.
  HoldUsedValues(s);
  SplitDeadTime(s);
  Discretise(s);
  s.t = 0;
  s.t_plot = 0;
  return result;
}

SwitchesBefore SwitchesOf(const ControllerState& s) {
  return {s.Simulation, s.Manual, s.AutoRef};
}

void ApplyLoadedSwitches(ControllerState& s, const SwitchesBefore& before) {
  if (s.Simulation && !before.Simulation) SetSimulation(s, true, CurrentProcessEntries(s));
  if (s.Manual && !before.Manual) SetManual(s, true);
  if (s.AutoRef && !before.AutoRef) SetAutoRef(s, true, s.ref_low, s.ref_high, s.ref_per);
}

}  // namespace pidlab
