/*
 * Turns the files named after --report into one HTML page. ParseReportArguments collects the file
 * names. RunReport passes each through ReportRowOfFile and ReportRowOfText into a ReportRow, and
 * ReportPage writes the rows as a table followed by the figures. A record without a reference
 * column gets the automatic fit and the two-level model; one with a reference gets the metrics of
 * each reference step. A file that fails to read becomes a row with an empty kind and its reason,
 * and both ReportPage and RunReport test that empty kind to tell it apart.
 */
#include "app/SimReport.h"

#include <algorithm>

#include "app/SimReportHtml.h"
#include "engine/ControllerState.h"
#include "files/DataLogReader.h"
#include "files/FileMessages.h"
#include "files/TextFile.h"
#include "tuning/Identify.h"
#include "tuning/IdentifyFile.h"
#include "tuning/ResponseMetrics.h"
#include "tuning/StepAnalysis.h"
#include "tuning/StepTestFile.h"

namespace pidlab {

const char* const kReportUsage =
    "usage: pidlab-sim --report FILE... > report.html\n"
    "Writes one HTML page (figures inline, nothing else needed to open it) with a\n"
    "table over the files: for a step-test record the model fitted to it (as\n"
    "--identify fits it, the structure chosen automatically), its fit and the\n"
    "two-level model of the step-test box; for a data log every step of the\n"
    "reference with its overshoot, settling time (2 % band) and IAE. A figure of\n"
    "y, u and the reference or the model follows for each file read. Files may use\n"
    "a decimal point or a decimal comma; a file that cannot be read is a row with\n"
    "the reason.\n"
    "Exit status: 0 the page, 1 the page but no file could be read, 2 a bad argument.\n";

namespace {

// The separator passed to the reader and to every number this file writes into the page.
constexpr char kSep = '.';

// The first stretch of a record before its time jumps back (a "t=0" in the
// run): the figure's time axis runs forward.
size_t ForwardLength(const std::vector<double>& t) {
  // Returns the index of the first sample whose time is below its predecessor's: for t = 0, 1, 2,
  // 0, 1 it returns 3, so the figure shows three samples. Equal times do not end the stretch, and
  // a record that never jumps back is used whole.
  for (size_t i = 1; i < t.size(); ++i)
    if (t[i] < t[i - 1]) return i;
  return t.size();
}

std::string Spacing(const std::vector<double>& t) {
  // The spacing comes from the second and third samples, not the first two; a record of fewer than
  // three samples reports unknown.
  return t.size() >= 3 ? FormatGeneral(t[2] - t[1], 6, kSep) : "unknown";
}

// The automatic fit, as --identify makes it, into the row's lines.
Identification AddIdentification(ReportRow& row, const IdentifyRecord& record) {
  // The default-constructed options leave the choice of structure to Identify.
  Identification id = Identify(record, {}, kSep);
  // A refusal gives one line, and the result is still returned, so callers must test refusal
  // before they use the model.
  if (!id.refusal.empty()) {
    row.results.push_back("no model: " + id.refusal);
    return id;
  }
  // A record carries no controller settings, so c_h for the lines comes from a default
  // ControllerState.
  const ControllerState defaults;
  for (const std::string& line : IdentificationLines(id, defaults.c_h, kSep)) row.results.push_back(line);
  return id;
}

void AddTwoLevel(ReportRow& row, const IdentifyRecord& record) {
  std::vector<StepTestSample> samples;
  for (size_t i = 0; i < record.t.size(); ++i) samples.push_back({record.t[i], record.y[i], record.u[i]});
  const size_t first = StepStart(samples);
  // Three samples are needed for h below, and one sample after the step start is needed for du;
  // otherwise the row gets no two-level line at all.
  if (samples.size() < 3 || first + 1 >= samples.size()) return;
  const double du = samples[first + 1].u - samples[first].u;
  // The sign of u's change at the step picks the step's direction; a du of zero still reaches the
  // analysis, with sign 0.
  const int sign = du > 0 ? 1 : du < 0 ? -1 : 0;
  const ControllerState d;
  // h is taken as Spacing takes it, from samples 1 and 2.
  const double h = samples[2].t - samples[1].t;
  const StepModel m = AnalyseStepTest(samples, sign, d.lev1, d.lev2, d.c_h, h);
  // A failed analysis still gives a line, with the model's own box text in place of AnalysisBox.
  row.results.push_back("two-level (lev1 = " + FormatReal(d.lev1, kSep) +
                        ", lev2 = " + FormatReal(d.lev2, kSep) +
                        "): " + (m.ok ? AnalysisBox(m, kSep).Joined() : m.box.Joined()));
}

void AddReferenceSteps(ReportRow& row, const IdentifyRecord& r) {
  // Each change of the reference gives one StepMetrics.
  const std::vector<StepMetrics> steps = ReferenceStepMetrics({r.t, r.y, r.u, r.ref});
  if (steps.empty()) {
    // A log whose reference never changes falls back to the fit of a step test, but without the
    // two-level model.
    row.results.push_back("the reference never changes: judged as a step test of u");
    AddIdentification(row, r);
    return;
  }
  int number = 0;
  for (const StepMetrics& m : steps) {
    std::string line = "step " + std::to_string(++number) + " at t = " + TimeText(m.t_step, m.spacing, kSep) +
                       " s, ref " + LevelText(m.ref_before, kSep) + " → " + LevelText(m.ref_after, kSep) +
                       " V: ";
    // A step that cannot be judged carries its refusal instead of the metrics.
    if (!m.refusal.empty()) {
      line += m.refusal;
    } else {
      line += "overshoot " + PercentText(m.overshoot, kSep) + " %, settling time " +
              (m.settling_time ? TimeText(*m.settling_time, m.spacing, kSep) + " s"
                               : std::string("not settled")) +
              ", IAE " + FigureText(m.iae, kSep) + " V s";
    }
    row.results.push_back(line);
  }
}

std::string FigureOf(const IdentifyRecord& r, const std::vector<double>* model) {
  // Every series is cut to the forward stretch of t, or to its own length if shorter, so the time
  // axis never runs back.
  const size_t n = ForwardLength(r.t);
  auto head = [n](const std::vector<double>& v) {
    return std::span<const double>(v.data(), std::min(n, v.size()));
  };
  std::vector<FigureSeries> series{{"y", "#1f5fbf", false, head(r.y)}, {"u", "#c03020", false, head(r.u)}};
  if (!r.ref.empty()) series.push_back({"ref", "#208020", true, head(r.ref)});
  // The model is drawn only with one value per sample of the whole record, because it is cut with
  // the same head as t.
  if (model != nullptr && model->size() == r.t.size())
    series.push_back({"model", "black", true, head(*model)});
  return SvgFigure(head(r.t), series);
}

}  // namespace

bool WantsReport(const std::vector<std::string>& args) {
  return std::find(args.begin(), args.end(), "--report") != args.end();
}

// After --report, every word is a file name. Any other option, a second --report, or a word before
// --report is refused. --help or -h alone passes even with no files.
Parsed<ReportOptions> ParseReportArguments(const std::vector<std::string>& args) {
  ReportOptions o;
  bool seen = false;
  for (const std::string& a : args) {
    if (a == "--report") {
      if (seen) return {std::nullopt, "--report is given once, with all the files after it"};
      seen = true;
    } else if (a == "--help" || a == "-h") {
      o.help = true;
    } else if (a.rfind("--", 0) == 0) {
      return {std::nullopt, "'" + CutForMessage(a) + "' does not go with --report"};
    } else if (!seen) {
      return {std::nullopt, "the files come after --report, not '" + CutForMessage(a) + "'"};
    } else {
      o.files.push_back(a);
    }
  }
  if (o.files.empty() && !o.help) return {std::nullopt, "--report needs at least one file"};
  return {o, {}};
}

ReportRow ReportRowOfText(const std::string& name, std::string_view text) {
  ReportRow row;
  row.name = name;
  const Parsed<IdentifyFileRecord> file = ReadIdentifyText(text, kSep);
  if (!file) {
    row.reason = file.message;
    return row;
  }
  const IdentifyRecord& r = file.value->record;
  row.kind = file.value->kind;
  row.results.push_back(std::to_string(r.t.size()) + " samples, h = " + Spacing(r.t) + " s");
  if (file.value->left_out) row.results.push_back(kStepTestLeftOutMessage);
  // No reference column marks a step-test record: it gets the fit, the two-level model, and the
  // fitted model in its figure.
  if (r.ref.empty()) {
    const Identification id = AddIdentification(row, r);
    AddTwoLevel(row, r);
    row.settings = "not in a step-test record";
    // The model's y is over the fitted window, the whole record here.
    row.figure = FigureOf(r, id.refusal.empty() && id.t.size() == r.t.size() ? &id.model.y_model : nullptr);
    return row;
  }
  AddReferenceSteps(row, r);
  // A data log's line holds the signals only (t y_f u x ref y_d u_pwm), not
  // the controller's settings.
  row.settings = "not in the log";
  row.figure = FigureOf(r, nullptr);
  return row;
}

ReportRow ReportRowOfFile(const std::string& path) {
  // The file is read with the data log's size limit. A file that is too large, or that cannot be
  // opened, gives a row with an empty kind and the matching message.
  const TextFile file = ReadTextFile(path, kDataLogMaxBytes);
  if (file.status == TextFile::Status::Read) return ReportRowOfText(path, file.text);
  ReportRow row;
  row.name = path;
  row.reason = file.status == TextFile::Status::TooLarge ? std::string(kDataLogTooLargeMessage)
                                                         : std::string(kFileNotOpenedMessage);
  return row;
}

std::string ReportPage(const std::vector<ReportRow>& rows) {
  std::string out =
      "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n<title>pidlab class "
      "report</title>\n"
      "<style>\nbody { background: white; color: black; font-family: sans-serif; }\n"
      "table { border-collapse: collapse; }\n"
      "td, th { border: 1px solid #999999; padding: 4px; vertical-align: top; text-align: left; }\n"
      "td.unread { color: #a00000; }\nfigure { margin: 1em 0; }\n</style>\n</head>\n<body>\n"
      "<h1>Class report</h1>\n<table>\n"
      "<tr><th>#</th><th>File</th><th>Record</th><th>Result</th><th>K, Ti, Td</th><th>Figure</th></tr>\n";
  // Figures are numbered only over rows that have one. The table's links and the ids written by
  // the second loop must therefore count the same rows in the same order, which is why the second
  // loop resets the counter and repeats the test.
  int number = 0, figures = 0;
  for (const ReportRow& row : rows) {
    out += "<tr><td>" + std::to_string(++number) + "</td><td>" + HtmlEscape(row.name) + "</td>";
    if (row.kind.empty()) {
      out += "<td class=\"unread\">not read</td><td class=\"unread\">" + HtmlEscape(row.reason) +
             "</td><td></td><td></td></tr>\n";
      continue;
    }
    out += "<td>" + HtmlEscape(row.kind) + "</td><td>";
    // The result lines are escaped one by one and only then joined with <br>, so a line's own text
    // cannot add markup.
    for (size_t i = 0; i < row.results.size(); ++i) out += (i > 0 ? "<br>" : "") + HtmlEscape(row.results[i]);
    out += "</td><td>" + HtmlEscape(row.settings) + "</td><td>";
    if (!row.figure.empty()) {
      const std::string n = std::to_string(++figures);
      out += "<a href=\"#figure" + n + "\">" + n + "</a>";
    }
    out += "</td></tr>\n";
  }
  out += "</table>\n";
  figures = 0;
  for (const ReportRow& row : rows) {
    if (row.figure.empty()) continue;
    ++figures;
    // row.figure goes in unescaped: it is the SVG drawing that SvgFigure builds, and SvgFigure
    // escapes the legend names itself.
    out += "<figure id=\"figure" + std::to_string(figures) + "\">\n" + row.figure + "<figcaption>Figure " +
           std::to_string(figures) + ": " + HtmlEscape(row.name) + " (" + HtmlEscape(row.kind) +
           ")</figcaption>\n</figure>\n";
  }
  out += "</body>\n</html>\n";
  return out;
}

ReportOutcome RunReport(const ReportOptions& options) {
  ReportOutcome r;
  std::vector<ReportRow> rows;
  bool any = false;
  for (const std::string& path : options.files) {
    rows.push_back(ReportRowOfFile(path));
    if (rows.back().kind.empty()) {
      r.notes.push_back(path + ": not in the report: " + rows.back().reason);
    } else {
      any = true;
    }
  }
  r.out = ReportPage(rows);
  // The page is written even when no file could be read; only the exit code tells that case apart.
  if (!any) r.exit_code = 1;
  return r;
}

}  // namespace pidlab
