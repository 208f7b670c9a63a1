#pragma once
// pidlab-sim --report: a class's files on one self-contained HTML page. A
// table over the files, a row each: for a step-test record the fitted model,
// its fit and the two-level model; for a data log every reference step with
// its overshoot, settling time and IAE; then a figure for each file that
// could be read. A file that cannot be read is a row with the reason, never
// the end of the report.

#include <string>
#include <string_view>
#include <vector>

#include "engine/NumberText.h"

namespace pidlab {

bool WantsReport(const std::vector<std::string>& args);

struct ReportOptions {
  std::vector<std::string> files;
  bool help = false;
};

Parsed<ReportOptions> ParseReportArguments(const std::vector<std::string>& args);

struct ReportRow {
  std::string name;                  // the file name as given
  std::string kind;                  // "data log" or "step-test record"; empty: not read
  std::string reason;                // why the file was not read
  std::vector<std::string> results;  // the result cell, a line each
  std::string settings;              // the K, Ti, Td cell
  std::string figure;                // an SVG drawing; empty: none
};

// The row of a file's text, read with the separator it uses (point or comma).
ReportRow ReportRowOfText(const std::string& name, std::string_view text);
// Reads the file (bounded as a data log is) first.
ReportRow ReportRowOfFile(const std::string& path);

// The page: every text from a file or a file name escaped.
std::string ReportPage(const std::vector<ReportRow>& rows);

struct ReportOutcome {
  int exit_code = 0;  // 0 the page, 1 no file could be read (the page all the same), 2 a bad argument
  std::string out;
  std::vector<std::string> notes;  // a line for each file not read
};

ReportOutcome RunReport(const ReportOptions& options);

extern const char* const kReportUsage;

}  // namespace pidlab
