// Invariant: a data log text is read into 7 or 10 columns of equal length
// holding finite numbers, or refused with a message; what pidlab-sim
// --stepinfo makes of the same text (a log or a step test file) shows no
// "nan" or "inf" in any block or note, with the default settling band and a
// narrow one.

#include <cmath>
#include <string>
#include <vector>

#include "app/SimStepInfo.h"
#include "files/DataLogReader.h"
#include "tests/fuzz/FuzzCheck.h"

namespace {

using namespace pidlab;

void CheckColumns(const DataLogColumns& log) {
  FUZZ_CHECK(log.columns == 7 || log.columns == 10);
  FUZZ_CHECK(log.size() > 0);
  std::vector<const std::vector<double>*> columns = {&log.t,   &log.y_f, &log.u,    &log.x,
                                                     &log.ref, &log.y_d, &log.u_pwm};
  if (log.columns == 10) {
    columns.insert(columns.end(), {&log.xad3, &log.xad4, &log.xad5});
  } else {
    FUZZ_CHECK(log.xad3.empty() && log.xad4.empty() && log.xad5.empty());
  }
  for (const std::vector<double>* c : columns) {
    FUZZ_CHECK(c->size() == log.size());
    for (double v : *c) FUZZ_CHECK(std::isfinite(v));
  }
}

void CheckStepInfo(std::string_view text, double band) {
  MetricsOptions o;
  o.settling_band = band;
  const StepInfoOutcome r = StepInfoOfText(text, o);
  FUZZ_CHECK(r.exit_code >= 0 && r.exit_code <= 2);
  FUZZ_CHECK(r.exit_code == 2 || !r.out.empty() || !r.notes.empty());
  FUZZ_CHECK(fuzz::ShowsNoNonFinite(r.out));
  // A note may quote a bad token of the text itself; only the others are checked.
  if (r.exit_code != 2) {
    for (const std::string& note : r.notes) FUZZ_CHECK(fuzz::ShowsNoNonFinite(note));
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text = fuzz::AsText(data, size);
  const Parsed<DataLogColumns> log = ReadDataLog(text);
  if (log) {
    FUZZ_CHECK(log.message.empty());
    CheckColumns(*log.value);
  } else {
    FUZZ_CHECK(!log.message.empty());
  }
  CheckStepInfo(text, 0.02);
  CheckStepInfo(text, 0.001);
  return 0;
}
