/*
 * Carries out the --stepinfo mode: its arguments are parsed, then a record is taken either from a
 * file or from a simulated run whose log lines are collected in memory. The record then becomes
 * numbered blocks of response figures. A file's text is first checked for its decimal separator. A
 * first line of three numbers marks a step test file; any other text is read as a data log. A data
 * log is judged per reference step, or as one step test when the reference never changes. Exit
 * code 1 means no block gave figures; 2 means reading, parsing or the run failed.
 */
#include "app/SimStepInfo.h"

#include <algorithm>

#include "files/FileMessages.h"
#include "files/FileSeparator.h"
#include "files/TextFile.h"

namespace pidlab {

const char* const kStepInfoUsage =
    "usage: pidlab-sim --stepinfo FILE [--band P]\n"
    "       pidlab-sim [run arguments] --stepinfo - [--band P]\n"
    "Prints the response figures of each step of the reference: rise time 10-90 %,\n"
    "peak, overshoot and undershoot, settling time, steady-state error, IAE, ISE,\n"
    "ITAE and the control effort (total variation of u). FILE is a data log (7 or\n"
    "10 numbers a line) or a step test file (3); a log whose reference never changes\n"
    "and a step test file are judged as one step test, against the final value.\n"
    "The file may use a decimal point or a decimal comma, but only one of them.\n"
    "With -, the simulated run of the other arguments is judged instead of printed.\n"
    "  --band P   settling band +-P % of the step (default 2)\n"
    "Exit status: 0 done, 1 no step to judge, 2 a bad argument or an unreadable file.\n";

namespace {

// Arguments such as --band and the printed figures use a decimal point, whatever separator the
// file uses.
constexpr char kSep = '.';

// Blocks are numbered from 1. any_figures is only ever set to true, so the caller starts it false;
// a block carrying a refusal counts as giving no figures.
std::string Blocks(const std::vector<StepMetrics>& all, const MetricsOptions& o, bool& any_figures) {
  std::string out;
  int number = 0;
  for (const StepMetrics& m : all) {
    if (number > 0) out += "\n";
    out += FormatStepMetrics(m, ++number, kSep, o);
    if (m.refusal.empty()) any_figures = true;
  }
  return out;
}

// Counts the numbers on the first line that has any.
int FirstLineCount(std::string_view text) {
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find('\n', pos);
    if (end == std::string_view::npos) end = text.size();
    TextTokens tokens(text.substr(pos, end - pos));
    int n = 0;
    while (tokens.Next()) ++n;
    // Lines without numbers are skipped, so leading blank lines do not decide the format; 0
    // results when no line holds a number.
    if (n > 0) return n;
    pos = end + 1;
  }
  return 0;
}

}  // namespace

bool WantsStepInfo(const std::vector<std::string>& args) {
  return std::find(args.begin(), args.end(), "--stepinfo") != args.end();
}

Parsed<StepInfoOptions> ParseStepInfoArguments(const std::vector<std::string>& args) {
  StepInfoOptions o;
  std::vector<std::string> rest;
  bool have_file = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--stepinfo") {
      // Errors met inside the loop are returned at once, even when --help comes later.
      if (have_file) return {std::nullopt, "--stepinfo takes one file"};
      // An empty next argument is refused too, so it is never taken as the file name.
      if (i + 1 >= args.size() || args[i + 1].empty()) return {std::nullopt, "--stepinfo needs a file or -"};
      o.file = args[++i];
      have_file = true;
    } else if (a == "--band") {
      if (i + 1 >= args.size()) return {std::nullopt, "--band needs a number"};
      const Parsed<double> p = ParseReal(args[++i], kSep);
      if (!p) return {std::nullopt, p.message};
      // The negated test also refuses NaN; for example, --band 5 gives a settling band of 0.05.
      if (!(*p.value > 0 && *p.value < 100)) return {std::nullopt, "--band must lie between 0 and 100 (%)"};
      o.metrics.settling_band = *p.value / 100;
    } else if (a == "--help" || a == "-h") {
      o.help = true;
    } else {
      rest.push_back(a);
    }
  }
  // With --help, the leftover arguments are not checked at all.
  if (o.help) return {o, {}};
  if (o.file != "-") {
    if (!rest.empty()) return {std::nullopt, "'" + rest[0] + "' does not go with --stepinfo FILE"};
    return {o, {}};
  }
  // With "-", every other argument goes to the run's own parser, so run arguments and --stepinfo
  // may come in any order.
  Parsed<SimOptions> run = ParseSimArguments(rest);
  if (!run) return {std::nullopt, run.message};
  o.run = *run.value;
  // Every tick is kept in memory, so the run's length is capped.
  if (o.run.ticks > kStepInfoMaxTicks) {
    return {std::nullopt,
            "--stepinfo - keeps every tick: at most " + std::to_string(kStepInfoMaxTicks) + " ticks"};
  }
  return {o, {}};
}

StepInfoOutcome StepInfoOfLog(const DataLogColumns& log, const MetricsOptions& o) {
  StepInfoOutcome r;
  // The filtered output column y_f is judged, not the raw one.
  const ResponseRecord record{log.t, log.y_f, log.u, log.ref};
  std::vector<StepMetrics> all = ReferenceStepMetrics(record, o);
  if (all.empty()) {
    r.notes.push_back("the reference never changes: the record is judged as a step test");
    all.push_back(StepTestMetrics({log.t, log.y_f, log.u, {}}, o));
  }
  bool any = false;
  r.out = Blocks(all, o, any);
  if (!any) r.exit_code = 1;
  return r;
}

StepInfoOutcome StepInfoOfText(std::string_view text, const MetricsOptions& o) {
  const Parsed<char> sep = FileDecimalSeparator(text, kSep);
  // Exit 2, no blocks, and the message as the only note.
  if (!sep) return {2, {}, {sep.message}};
  if (FirstLineCount(text) == 3) {
    // A step test file: t y u, three numbers an entry.
    DataLogColumns log;
    TextTokens tokens(text);
    std::vector<double> v;
    // Every token of the whole text must parse, not just those on the first line.
    for (auto token = tokens.Next(); token; token = tokens.Next()) {
      const Parsed<double> p = ParseReal(*token, *sep.value);
      if (!p) return {2, {}, {p.message}};
      v.push_back(*p.value);
    }
    // A trailing group of one or two numbers is dropped; for example, 7 numbers give two entries.
    for (size_t i = 0; i + 2 < v.size(); i += 3) {
      log.t.push_back(v[i]);
      log.y_f.push_back(v[i + 1]);
      log.u.push_back(v[i + 2]);
    }
    StepInfoOutcome r;
    bool any = false;
    r.out = Blocks({StepTestMetrics({log.t, log.y_f, log.u, {}}, o)}, o, any);
    if (!any) r.exit_code = 1;
    return r;
  }
  const Parsed<DataLogColumns> log = ReadDataLog(text, *sep.value);
  if (!log) return {2, {}, {log.message}};
  return StepInfoOfLog(*log.value, o);
}

StepInfoOutcome RunStepInfo(const StepInfoOptions& options) {
  if (options.file == "-") {
    DataLogColumns log;
    std::string failed;
    std::string msg = RunSimulation(options.run, [&](std::string_view line) {
      // Only the first bad line is recorded and later lines are not appended. The sink still
      // returns true, so the run goes on to its last tick. Each line is cut at its first line end.
      if (failed.empty()) failed = AppendDataLogLine(line.substr(0, line.find('\n')), log);
      return true;
    });
    if (!msg.empty()) return {2, {}, {msg}};
    if (!failed.empty()) return {2, {}, {"the run's log: " + failed}};
    return StepInfoOfLog(log, options.metrics);
  }
  const TextFile file = ReadTextFile(options.file, kDataLogMaxBytes);
  const std::string where = options.file + ": ";
  if (file.status == TextFile::Status::NotOpened)
    return {2, {}, {where + std::string(kFileNotOpenedMessage)}};
  if (file.status == TextFile::Status::TooLarge) return {2, {}, {where + kDataLogTooLargeMessage}};
  StepInfoOutcome r = StepInfoOfText(file.text, options.metrics);
  // Notes from a file are prefixed with its name; a simulated run's messages are not.
  for (std::string& note : r.notes) note = where + note;
  return r;
}

}  // namespace pidlab
