/*
 * Builds a record for identification from a file or its text. The decimal separator is settled
 * first. The text is then read as a data log, and failing that as a step-test record loaded into a
 * scratch controller state, whose entries become t, y and u. A text that neither reader accepts is
 * refused with both readers' reasons.
 */
#include "tuning/IdentifyFile.h"

#include <memory>

#include "engine/ControllerState.h"
#include "files/DataLogReader.h"
#include "files/FileMessages.h"
#include "files/FileSeparator.h"
#include "files/TextFile.h"
#include "tuning/StepTestFile.h"

namespace pidlab {

IdentifyRecord RecordOfStepTest(std::span<const StepTestSample> entries) {
  IdentifyRecord r;
  for (const StepTestSample& e : entries) {
    r.t.push_back(e.t);
    r.y.push_back(e.y);
    r.u.push_back(e.u);
  }
  // The record's first entry is the loop at rest just before the step, at
  // the time of the tick that takes it: as the tick before, it is the rest
  // the model starts from.
  if (r.t.size() >= 3 && r.t[0] == r.t[1]) r.t[0] = r.t[1] - (r.t[2] - r.t[1]);
  return r;
}

Parsed<IdentifyFileRecord> ReadIdentifyText(std::string_view text, char decimal_sep) {
  const Parsed<char> sep = FileDecimalSeparator(text, decimal_sep);
  if (!sep) return {std::nullopt, sep.message};
  IdentifyFileRecord out;
  Parsed<DataLogColumns> log = ReadDataLog(text, *sep.value);
  // A text the data log reader accepts is taken as one, and its filtered y_f column becomes the
  // record's y.
  if (log) {
    DataLogColumns& c = *log.value;
    out.kind = "data log";
    out.record.t = std::move(c.t);
    out.record.y = std::move(c.y_f);
    out.record.u = std::move(c.u);
    out.record.ref = std::move(c.ref);
    return {std::move(out), {}};
  }
  // A fresh state only to receive the loaded entries: st_n counts them and st_data holds them.
  auto s = std::make_unique<ControllerState>();
  const StepTestLoad load = LoadStepTestText(text, *s, *sep.value);
  // A load that is not Loaded, or that loads no entries, refuses the file; an empty loader message
  // reads as "no entries".
  if (load.status != StepTestLoad::Status::Loaded || s->st_n < 1)
    return {std::nullopt, "neither a data log (" + log.message + ") nor a step-test record (" +
                              (load.message.empty() ? std::string("no entries") : load.message) + ")"};
  out.kind = "step-test record";
  out.left_out = load.left_out;
  // Only the first st_n entries of st_data are taken, not the whole array.
  out.record = RecordOfStepTest({s->st_data.data(), static_cast<size_t>(s->st_n)});
  return {std::move(out), {}};
}

Parsed<IdentifyFileRecord> ReadIdentifyFile(const std::string& path, char decimal_sep) {
  // Reading stops at kDataLogMaxBytes; an unopened or oversized file is refused before any
  // parsing.
  const TextFile file = ReadTextFile(path, kDataLogMaxBytes);
  if (file.status == TextFile::Status::NotOpened) return {std::nullopt, std::string(kFileNotOpenedMessage)};
  if (file.status == TextFile::Status::TooLarge) return {std::nullopt, kDataLogTooLargeMessage};
  return ReadIdentifyText(file.text, decimal_sep);
}

}  // namespace pidlab
