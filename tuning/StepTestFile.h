#pragma once
// The step test file: plain text, one record entry a line, "t y u " and the
// platform's line end, each number in FormatReal with the operator's decimal
// separator. Reading takes white-space separated tokens three at a time, so
// the line structure plays no part, with the file's own decimal separator, so
// that a record saved on a desktop with the other one loads. A file whose
// every line has the columns of a data log is read as one (its t, y and u),
// and what is read must be a record: times that run on by a steady spacing.

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/ControllerState.h"
#include "files/FileMessages.h"

namespace pidlab {

// Shown in a message box after a load that had to leave entries out; the
// first 10000 are loaded and analysed all the same.
inline constexpr const char* kStepTestLeftOutMessage =
    "The file holds more than 10000 entries. The first 10000 were loaded; "
    "the entries after the 10000th were left out.";

// One line of the file, line break included.
std::string FormatStepTestLine(const StepTestSample& e, char decimal_sep);

// "Save ST" after the dialog: creates or empties the file and writes the
// entries. Returns an empty text or the message for the operator. The window
// refuses an empty record beforehand with MustHaveBox().
std::string SaveStepTestFile(const std::string& path, std::span<const StepTestSample> entries,
                             char decimal_sep);

struct StepTestLoad {
  enum class Status {
    Loaded,           // the record holds the file's entries; run the stop-and-analyse operation
    NotOpened,        // message is kFileNotOpenedMessage; the record is unchanged
    TooLarge,         // more than 1 MiB: message is kFileTooLargeMessage; the record is unchanged
    Failed,           // a token is not a number (ParseReal's message): the entries
                      // converted before it are the record, no analysis
    MixedSeparators,  // decimal points and commas both: the line is named, the record is unchanged
    NotARecord,  // the times do not run on by a steady spacing: the place is named, the record is unchanged
  };
  Status status = Status::Loaded;
  std::string message;
  std::string note;       // Loaded from a data log: says so, for the operator
  bool left_out = false;  // Loaded with more than 10000 entries: show kStepTestLeftOutMessage
};

// What a step-test record holds, for a refusal of a file that is not one.
inline constexpr const char* kStepTestRecordHolds =
    "A step-test record holds one entry a line, t y u, the times a steady spacing apart.";

// The place where the times of a record stop running on by a steady spacing
// ("line 7: t = 0.3 after 0.4, where ..."), or an empty text. Entry 0 may share
// its time with entry 1 (the start and the first tick after it); a change of
// the spacing that then holds for the next two entries is a change of h and is kept.
// lines gives each entry's line in the file; entries beyond it are named by number.
std::string RecordSpacingBreak(std::span<const StepTestSample> entries,
                               const std::vector<size_t>& lines = {});

// "Load ST" after the dialog. The file is opened for reading only and read
// whole before the record is touched; more than 1 MiB is refused unread. The
// numbers are read with the file's separator (FileDecimalSeparator, with
// decimal_sep for a file of whole numbers). The
// record (st_data, st_n) is replaced by the file's entries, at most the first
// 10000; a last group of one or two tokens is ignored. A leading byte-order
// mark is skipped. A data log gives its t, y and u columns (note says so); a
// file whose times do not run on by a steady spacing is refused (NotARecord). Nothing else in the
// state changes: a running test keeps running until the analysis stops it.
StepTestLoad LoadStepTestFile(const std::string& path, ControllerState& s, char decimal_sep);

// The same on a file's text already read (never NotOpened or TooLarge).
StepTestLoad LoadStepTestText(std::string_view text, ControllerState& s, char decimal_sep);

}  // namespace pidlab
