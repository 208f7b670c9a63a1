// Invariant: any text makes one row of the class report, read or with its
// reason; the page holds exactly one table row for it, at most one figure,
// no markup from the text (its '<' only as "&lt;") and no non-finite number
// outside a quoted token.

#include <regex>
#include <string>

#include "app/SimReport.h"
#include "tests/fuzz/FuzzCheck.h"

namespace {

// The identification's lines hold words such as "information", so a number
// that is not finite is looked for as a word of its own.
bool NamesNoNonFinite(const std::string& line) {
  static const std::regex word("(^|[^A-Za-z])(nan|inf|infinity)([^A-Za-z]|$)", std::regex::icase);
  return !std::regex_search(line, word);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace pidlab;
  const std::string_view text = fuzz::AsText(data, size);
  const ReportRow row = ReportRowOfText("<name>", text);
  FUZZ_CHECK(row.kind.empty() != row.reason.empty());
  FUZZ_CHECK(row.kind.empty() == row.figure.empty());
  if (!row.kind.empty()) {
    for (const std::string& line : row.results) FUZZ_CHECK(NamesNoNonFinite(line));
    FUZZ_CHECK(fuzz::ShowsNoNonFinite(row.figure));
  }
  const std::string page = ReportPage({row});
  FUZZ_CHECK(page.find("<name>") == std::string::npos);
  size_t rows = 0;
  for (size_t at = page.find("<tr><td>"); at != std::string::npos; at = page.find("<tr><td>", at + 1)) ++rows;
  FUZZ_CHECK(rows == 1);
  return 0;
}
