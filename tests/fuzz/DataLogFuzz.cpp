// Invariant: a data log text is read into 7 or 10 columns of equal length
// holding finite numbers, or refused with a message; the response figures
// of what was read, per reference step and as a step test, show no "nan" or
// "inf" in any block.

#include <cmath>
#include <vector>

#include "files/DataLogReader.h"
#include "tests/fuzz/FuzzCheck.h"
#include "tuning/ResponseMetrics.h"

namespace {

using namespace pidlab;

void CheckColumns(const DataLogColumns& log) {
  FUZZ_CHECK(log.columns == 7 || log.columns == 10);
  FUZZ_CHECK(log.size() > 0);
  std::vector<const std::vector<double>*> columns = {&log.t, &log.y_f, &log.u, &log.x,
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

void CheckBlock(const StepMetrics& m, int number) {
  FUZZ_CHECK(fuzz::ShowsNoNonFinite(FormatStepMetrics(m, number, '.')));
  FUZZ_CHECK(fuzz::ShowsNoNonFinite(FormatStepMetrics(m, number, ',')));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const Parsed<DataLogColumns> log = ReadDataLog(fuzz::AsText(data, size));
  if (!log) {
    FUZZ_CHECK(!log.message.empty());
    return 0;
  }
  FUZZ_CHECK(log.message.empty());
  const DataLogColumns& c = *log.value;
  CheckColumns(c);
  const std::vector<StepMetrics> steps = ReferenceStepMetrics({c.t, c.y_f, c.u, c.ref});
  for (size_t i = 0; i < steps.size(); ++i) CheckBlock(steps[i], static_cast<int>(i) + 1);
  CheckBlock(StepTestMetrics({c.t, c.y_f, c.u, {}}), 1);
  return 0;
}
