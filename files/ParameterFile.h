#pragma once
// The parameter file: 21 key/value pairs of ControllerState in a fixed order,
// one pair a line ("K 2"). The writer uses the system's number text with the
// operator's decimal separator; the reader pairs white-space separated tokens
// in order, so line breaks carry no meaning to it, and takes the separator
// from the file, so that a set saved on a desktop with the other one loads.
//
// Loading from the window ("Load Pars"), in this order:
//   const SwitchesBefore before = SwitchesOf(state);   // or the boxes' states
//   ParameterLoadResult r = LoadParameterFile(state, path, sep);
//   if (!r) { message box r.message; sampling interval from state.h; stop }
//   sampling interval from state.h; RefreshParameterFields; ClearChart;
//   RefPeriodEdit shows ref_per; then EITHER ApplyLoadedSwitches(state, before)
//   and set the boxes with their handlers blocked, OR set SimuBox, ManualBox,
//   AutoRefBox (this order) to Simulation, Manual, AutoRef and let the handlers
//   of the boxes that change run; refEdit shows ref; SetRefBar.
// The interval is taken from h also after a failed load: an "h" pair before the
// failing one stays applied. After NotANumber the pairs before the failing one
// are in force, and the window goes on as after a whole load before it shows
// the message, naming the key.

#include <string>
#include <string_view>

#include "engine/ControllerState.h"

namespace pidlab {

// Writes the 21 lines ("K 2\n" ... "t_scale 3\n"), creating or truncating path,
// and for a process other than two lags behind a linear valve six more:
// "kind integrating", kv, u0, Tz, "valve linear", R.
// Reals with FormatReal, ref_per as a plain integer, the flags as 0 or 1.
// Returns an empty text, or the message box text: kFileNotOpenedMessage when
// the file cannot be created, kFileNotWrittenMessage when it was not written
// completely. Changes nothing in the state.
//
// With a process_file (the process file of an exercise in force) a 22nd line
// "process_file PATH" names it. The caller then passes the state with the
// process that was open before that file in place of the hidden one: the 21
// pairs stay a whole parameter set that a reader without the key (an older
// program, pidlab-sim --params, a class report) runs as it always did, and
// the file shows nothing of the exercise's answer. The path is one token:
// blanks, control bytes, '%' and a first character that begins like a
// number are written as %XX, so a reader without the key skips the pair
// and the file's decimal separator is decided from its numbers alone.
std::string SaveParameterFile(const ControllerState& s, const std::string& path, char decimal_sep,
                              const std::string& process_file = {});

enum class ParameterLoadStatus {
  Loaded,           // every pair applied, dead time split, model discretised, t = t_plot = 0
  CannotOpen,       // missing, unreadable or not a file: the state is unchanged
  TooLarge,         // more than 1 MiB (kMaxTextFileBytes): refused unread, the state is unchanged
  NotANumber,       // a value failed to convert: pairs before it stay applied, none after, and
                    // the steps after the last pair run on them as after a whole load
  MixedSeparators,  // decimal points and commas both: refused unread, the state is unchanged
  UnknownWord,      // a kind or valve word this program does not know: refused, the state is unchanged
};

enum class ExpectedNumber { Real, Integer };

struct ParameterLoadResult {
  ParameterLoadStatus status = ParameterLoadStatus::Loaded;
  std::string key;   // NotANumber: the key of the failing pair
  std::string text;  // NotANumber: its value text, whole
  ExpectedNumber expected = ExpectedNumber::Real;
  // Empty when loaded; else the message box text: kFileNotOpenedMessage,
  // kFileTooLargeMessage, the conversion message ("'x' is not a valid integer
  // value"), or the line that mixes the separators (FileDecimalSeparator).
  std::string message;
  // Pairs with a known key that were read (up to the failing one); 0 for a
  // file that is almost certainly not a parameter set.
  int known_keys = 0;
  // The process file a "process_file" pair names (the last one read), decoded;
  // empty when none. The load does not read it: the caller loads it after
  // the pairs, so that the exercise's process replaces the file's.
  std::string process_file;
  explicit operator bool() const { return status == ParameterLoadStatus::Loaded; }
};

// Reads path (opened for reading only, so a write-protected set loads; more
// than 1 MiB is refused unread) and applies its pairs in order. The values are
// read with the file's own decimal separator (FileDecimalSeparator, with
// decimal_sep for a file of whole numbers); a file that mixes points and
// commas is refused before any pair is applied.
//   K, Ti      through SetK / SetTi: the integral part K*I_state/Ti keeps its value
//   h          max(0.001, v), then To = max(To, h) with the To held at that moment
//   ref_per    the real value truncated toward zero
//   Simulation, Manual, AutoRef   integer != 0; the flag only, see ApplyLoadedSwitches
//   Td N To k2 kr Ty km T1 T2 tau sigma ref_low ref_high t_scale kv u0 Tz R
//              stored as read, then, after the last pair, To, Td, N, Ty, T1, T2,
//              tau, Tz and R are held at the bounds of their rules, the values
//              the loop actually uses
//   kind, valve  a word (ProcessKind.h); a word the program does not know
//              refuses the file before any pair is applied (UnknownWord).
//              A file with any of km, T1, T2, tau but no kind (or no valve)
//              key was saved of two lags (a linear valve) and loads as such.
//   process_file  the path, %XX decoded, into the result (see SaveParameterFile)
// A key is applied every time it occurs; keys are case-sensitive and an unknown
// key is skipped with its value; a last key without a value is ignored. Tokens
// of any length are read whole; a leading byte-order mark is skipped. After
// the last pair, or the pair that failed to convert: the bounds above,
// SplitDeadTime, Discretise, t = 0 and t_plot = 0. Integral state, filters and
// the step test stay.
ParameterLoadResult LoadParameterFile(ControllerState& s, const std::string& path, char decimal_sep);

// The same on a file's text already read: the pairs and the steps after the
// last pair (never CannotOpen or TooLarge).
ParameterLoadResult ApplyParameterText(ControllerState& s, std::string_view text, char decimal_sep);

// The switches as they were before a load.
struct SwitchesBefore {
  bool Simulation = false;
  bool Manual = false;
  bool AutoRef = false;
};
SwitchesBefore SwitchesOf(const ControllerState& s);

// What the window's check boxes do when a load changes them, for callers
// without boxes (the headless runner) or a window that blocks its box
// handlers. Only a switch that went from off to on acts, in this order:
//   Simulation  km, T1, T2, tau pass through their rules (SetSimulation), Discretise
//   Manual      u_man = u, so the output does not jump
//   AutoRef     the square wave takes the loaded levels; a negative ref_per becomes 0
// Going off changes nothing else, as with the boxes. Call it after a
// successful load only. A window that lets its box handlers run instead must
// have them take the new state from the box (never toggle the flag, which the
// load has already set) and the entries from the fields just refreshed.
void ApplyLoadedSwitches(ControllerState& s, const SwitchesBefore& before);

}  // namespace pidlab
