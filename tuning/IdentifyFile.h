#pragma once
// A record for identification from a file: a data log (its t, y_f, u and ref
// columns) or a step-test record (t, y, u), told apart by the data log's
// reader, which takes only lines of 7 or 10 numbers.

#include <span>
#include <string>
#include <string_view>

#include "engine/ControllerState.h"
#include "engine/NumberText.h"
#include "tuning/Identify.h"

namespace pidlab {

struct IdentifyFileRecord {
  IdentifyRecord record;
  std::string kind;       // "data log" or "step-test record"
  bool left_out = false;  // a step-test record cut at its capacity
};

// A step-test record's entries as a record for identification.
IdentifyRecord RecordOfStepTest(std::span<const StepTestSample> entries);

// The text of a file; decimal_sep is the operator's, for a file of whole numbers.
Parsed<IdentifyFileRecord> ReadIdentifyText(std::string_view text, char decimal_sep);
Parsed<IdentifyFileRecord> ReadIdentifyFile(const std::string& path, char decimal_sep);

}  // namespace pidlab
