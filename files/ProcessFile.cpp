/*
 * Turns a process's settings into lines of hex digits and back. FormatProcessFile writes the
 * name=value text from ProcessSettingsText, appends an eight-digit check of that text, XORs each
 * byte with KeyStream and writes two hex digits per byte under the heading. ParseProcessFile
 * undoes the same steps in reverse order and refuses the text before it reads any setting if the
 * heading, the digits or the check do not match. ReadProcessFile adds a bounded file read in front
 * of the parse, and ApplyProcessSettings puts decoded settings into a state through the setting
 * rules.
 */
#include "files/ProcessFile.h"

#include <cmath>
#include <cstdint>
#include <vector>

#include "engine/ProcessModel.h"
#include "engine/SettingRules.h"
#include "files/FileMessages.h"
#include "files/TextFile.h"

namespace pidlab {

namespace {

// Used for every digit or check failure, so the caller learns nothing of what the bytes decode to.
constexpr const char* kDamaged = "the process file is damaged or was edited";

// A fixed xorshift stream: the same file decodes the same everywhere.
std::vector<uint8_t> KeyStream(size_t n) {
  // The seed is fixed, so KeyStream(n) is the first n bytes of any longer stream; the parser,
  // which sizes the stream from the digits it finds, gets the same key bytes the writer used.
  std::vector<uint8_t> k(n);
  uint32_t x = 0x9E3779B9u;
  for (size_t i = 0; i < n; ++i) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    k[i] = static_cast<uint8_t>(x >> 24);
  }
  return k;
}

// Computed over the plain text, not over the hex digits, so the parser checks the decoded body
// against it.
uint32_t Check(std::string_view text) {
  uint32_t h = 2166136261u;  // FNV-1a
  for (const char c : text) {
    h ^= static_cast<uint8_t>(c);
    h *= 16777619u;
  }
  return h;
}

constexpr char kHex[] = "0123456789abcdef";

// Eight lower-case digits, most significant first: 0x1A2B3C4D gives "1a2b3c4d", the loop filling
// from the right as c shifts down by four bits.
std::string CheckText(uint32_t c) {
  std::string s(8, '0');
  for (int i = 7; i >= 0; --i, c >>= 4) s[static_cast<size_t>(i)] = kHex[c & 15];
  return s;
}

// Upper case is accepted although the writer only produces lower case; -1 marks any other
// character, which the parser treats as damage.
int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// One of the kind's settings into k; false for a name or value it cannot take
// (a kind word from a newer version counts as a setting it does not know).
bool ParseKindSetting(KindSettings& k, std::string_view name, std::string_view value) {
  // A false return makes the caller refuse the whole file as holding an unknown setting.
  if (name == "kind") {
    const auto kind = ParseProcessKind(value);
    if (kind) k.kind = *kind;
    return kind.has_value();
  }
  if (name == "valve") {
    const auto valve = ParseValveKind(value);
    if (valve) k.valve = *valve;
    return valve.has_value();
  }
  double* target = name == "kv"   ? &k.kv
                   : name == "u0" ? &k.u0
                   : name == "Tz" ? &k.Tz
                   : name == "R"  ? &k.R
                                  : nullptr;
  if (!target) return false;
  const Parsed<double> v = ParseReal(value, '.');
  // An infinite or NaN value is refused just like text that does not parse.
  if (!v || !std::isfinite(*v.value)) return false;
  *target = *v.value;
  return true;
}

}  // namespace

ProcessSettings ProcessSettingsOf(const ControllerState& s) {
  return {s.km, s.T1, s.T2, s.tau, s.sigma, CurrentKindSettings(s)};
}

void ApplyProcessSettings(ControllerState& s, const ProcessSettings& p) {
  // ApplyKindSettings runs last, so the discretisation it performs sees all five values already
  // set.
  SetKm(s, p.km);
  SetT1(s, p.T1);
  SetT2(s, p.T2);
  SetTau(s, p.tau);
  SetSigma(s, p.sigma);
  ApplyKindSettings(s, p.kind);  // discretises the whole process
}

// Indices 0 to 3 follow kProcessSettingNames; 4 and any larger index yield sigma.
double& ProcessSettingOf(ProcessSettings& p, size_t index) {
  switch (index) {
    case 0:
      return p.km;
    case 1:
      return p.T1;
    case 2:
      return p.T2;
    case 3:
      return p.tau;
    default:
      return p.sigma;
  }
}

bool IsProcessSettingName(std::string_view name) {
  for (const char* n : kProcessSettingNames)
    if (name == n) return true;
  for (const char* n : kProcessKindSettingNames)
    if (name == n) return true;
  return false;
}

std::string KindSettingsText(const KindSettings& k, char decimal_sep) {
  // The default kind writes nothing, so its file holds only the five lines and the parser keeps
  // the default KindSettings.
  if (k.kind == ProcessKind::Lags && k.valve == ValveKind::Linear) return {};
  std::string out = std::string("kind=") + ProcessKindName(k.kind) + "\n";
  out += "kv=" + FormatReal(k.kv, decimal_sep) + "\n";
  out += "u0=" + FormatReal(k.u0, decimal_sep) + "\n";
  out += "Tz=" + FormatReal(k.Tz, decimal_sep) + "\n";
  out += std::string("valve=") + ValveKindName(k.valve) + "\n";
  out += "R=" + FormatReal(k.R, decimal_sep) + "\n";
  return out;
}

std::string ProcessSettingsText(const ProcessSettings& p) {
  // A copy, because ProcessSettingOf needs a non-const reference.
  ProcessSettings q = p;
  std::string out;
  for (size_t i = 0; i < kProcessSettingNames.size(); ++i)
    out += std::string(kProcessSettingNames[i]) + "=" + FormatReal(ProcessSettingOf(q, i), '.') + "\n";
  return out + KindSettingsText(p.kind, '.');
}

std::string FormatProcessFile(const ProcessSettings& p) {
  std::string plain = ProcessSettingsText(p);
  // The check is appended after the last newline, so its eight characters are exactly the last
  // eight of plain.
  plain += CheckText(Check(plain));
  const std::vector<uint8_t> key = KeyStream(plain.size());
  std::string out = std::string(kProcessFileHeading) + "\n";
  for (size_t i = 0; i < plain.size(); ++i) {
    const uint8_t b = static_cast<uint8_t>(plain[i]) ^ key[i];
    out += kHex[b >> 4];
    out += kHex[b & 15];
    // A break after every 32nd byte gives 64 digits a line; the last line may be shorter.
    if (i % 32 == 31 || i + 1 == plain.size()) out += '\n';
  }
  return out;
}

Parsed<ProcessSettings> ParseProcessFile(std::string_view text) {
  const size_t eol = text.find('\n');
  std::string_view first = text.substr(0, eol);
  // A heading that ends in CR LF still matches.
  if (!first.empty() && first.back() == '\r') first.remove_suffix(1);
  if (first != kProcessFileHeading)
    return {std::nullopt,
            "not a process file (its first line is not \"" + std::string(kProcessFileHeading) + "\")"};
  std::string digits;
  // With no newline after the heading nothing follows, and the size test below refuses the file.
  for (const char c : text.substr(eol == std::string_view::npos ? text.size() : eol + 1)) {
    // Blanks and line breaks are skipped, so the digits may be wrapped differently.
    if (c == '\n' || c == '\r' || c == ' ' || c == '\t') continue;
    if (HexValue(c) < 0) return {std::nullopt, kDamaged};
    digits += c;
  }
  // At least nine bytes: the eight check characters plus one byte of body; an odd digit count
  // cannot form bytes.
  if (digits.size() % 2 != 0 || digits.size() < 2 * 9) return {std::nullopt, kDamaged};
  const std::vector<uint8_t> key = KeyStream(digits.size() / 2);
  std::string plain;
  for (size_t i = 0; i < key.size(); ++i)
    plain += static_cast<char>((HexValue(digits[2 * i]) << 4 | HexValue(digits[2 * i + 1])) ^ key[i]);
  const std::string_view body = std::string_view(plain).substr(0, plain.size() - 8);
  if (CheckText(Check(body)) != plain.substr(plain.size() - 8)) return {std::nullopt, kDamaged};

  ProcessSettings p;
  // Only the five settings are required; the kind's lines may be absent.
  std::array<bool, kProcessSettingNames.size()> seen{};
  size_t pos = 0;
  while (pos < body.size()) {
    size_t end = body.find('\n', pos);
    if (end == std::string_view::npos) end = body.size();
    const std::string_view line = body.substr(pos, end - pos);
    // The body ends with a newline, so pos reaches body.size() after the last line and no empty
    // line is read.
    pos = end + 1;
    const size_t eq = line.find('=');
    bool known = false;
    // A repeated name is accepted, and the later value wins.
    for (size_t i = 0; eq != std::string_view::npos && i < kProcessSettingNames.size(); ++i) {
      if (line.substr(0, eq) != kProcessSettingNames[i]) continue;
      const Parsed<double> v = ParseReal(line.substr(eq + 1), '.');
      // The value is the exercise's answer: the message never quotes it.
      if (!v || !std::isfinite(*v.value))
        return {std::nullopt,
                "the process file's " + std::string(kProcessSettingNames[i]) + " is not a number"};
      ProcessSettingOf(p, i) = *v.value;
      seen[i] = known = true;
    }
    // A line without '=' or with a name outside both lists refuses the whole file.
    if (!known && eq != std::string_view::npos)
      known = ParseKindSetting(p.kind, line.substr(0, eq), line.substr(eq + 1));
    if (!known) return {std::nullopt, "the process file holds a setting this program does not know"};
  }
  for (size_t i = 0; i < seen.size(); ++i)
    if (!seen[i]) return {std::nullopt, "the process file lacks " + std::string(kProcessSettingNames[i])};
  return {p, {}};
}

Parsed<ProcessSettings> ReadProcessFile(const std::string& path) {
  const TextFile file = ReadTextFile(path);
  // A read error also arrives as NotOpened; only TooLarge reaches the second message.
  if (file.status == TextFile::Status::NotOpened) return {std::nullopt, std::string(kFileNotOpenedMessage)};
  if (file.status != TextFile::Status::Read)
    return {std::nullopt, "the file is too large for a process file"};
  return ParseProcessFile(file.text);
}

}  // namespace pidlab
