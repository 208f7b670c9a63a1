#pragma once
// The data log: while logging is on, the sample tick appends one line per
// sample (FormatLogLine: 7 numbers on the two-input board, 10 on the
// five-input one) to the file that "Start/Stop Log" opened.
//
// Flushing follows controller time: the buffered lines are written out once
// they cover kLogFlushInterval seconds of samples (the sum of h over them), so
// a crash or a power cut loses at most the last second of the record. Only
// whole lines are ever written: the lines are collected in a buffer of our
// own that holds a second of the longest ordinary line (ten fields) at the
// shortest h, so each flush is one write; lines of extreme values that fill
// it sooner are written out, still whole, before the next one is added. A
// kill or a crash therefore never leaves a torn last line. The tick reads no
// clock; the sampling timer never runs ahead of the wall clock
// (missed ticks are dropped, not made up), so a second of samples never comes
// sooner than a second of wall time. The same lines are flushed at the same
// points on every run, which keeps the behaviour testable. Flushing every
// line would instead make every tick pay for a system call.
//
// Window wiring ("Start/Stop Log", the tick's WriteLogLine hook):
//   press, logging off: dialog; StartLog(state, log_, name, layout)
//       true:  status line LoggingToText(log_->Path())
//       false: message box kFileNotOpenedMessage; status line unchanged
//   press, logging on:  status line StopLog(state, log_)
//   hook: if (!WriteLogLine(state)) status line LoggingFailedText(log_->Error())
// Destroying the DataLogFile closes it, so a window closing while logging
// loses no recorded line.

#include <sys/types.h>

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include "engine/ControllerState.h"
#include "files/DataLogLine.h"

namespace pidlab {

// Controller time, s, that the buffered lines may cover before they are flushed.
constexpr double kLogFlushInterval = 1.0;
// A second of ten-field lines at h = 1 ms is about 1000 x 110 bytes; the
// buffer leaves room for values with several more integer digits.
constexpr size_t kLogBufferSize = 256 * 1024;

class DataLogFile {
 public:
  DataLogFile() = default;
  ~DataLogFile();  // Close()
  DataLogFile(const DataLogFile&) = delete;
  DataLogFile& operator=(const DataLogFile&) = delete;

  // Creates or truncates path. False when it cannot be created.
  bool Open(const std::string& path, LogLayout layout);
  bool IsOpen() const { return fd_ >= 0; }
  // The full name of the file (absolute), for the status line.
  const std::string& Path() const { return path_; }

  // Appends the line of s, without allocating. False when this line, or a
  // buffered one before it, could not be written (disk full, file removed):
  // Error() then tells why and every later call fails too.
  bool WriteLine(const ControllerState& s);

  // Writes out what is buffered and closes the file; false when that failed
  // (Error()). Closing a closed file does nothing.
  bool Close();

  // Why writing failed; empty while it has not.
  const std::string& Error() const { return error_; }

 private:
  bool Flush();
  // Writes the buffered lines in one piece (more only if the system takes
  // less); on failure the file is cut back to its last whole line.
  bool WriteOut();
  bool Fail(std::string reason);

  int fd_ = -1;
  LogLayout layout_ = LogLayout::TwoInputs;
  std::string path_;
  std::string error_;
  double unflushed_ = 0;            // controller time covered by the buffered lines, s
  off_t written_ = 0;               // bytes of whole lines in the file
  size_t used_ = 0;                 // bytes of whole lines in buffer_
  std::unique_ptr<char[]> buffer_;  // kLogBufferSize, allocated at Open
  char line_[kLogLineCapacity];
};

// Status line texts.
std::string LoggingToText(std::string_view full_path);  // "Logging to <full_path>"
inline constexpr std::string_view kLoggingFinishedText = "Logging finished";
std::string LoggingFailedText(std::string_view reason);  // "Logging failed: <reason>"

// Opens path for the log (an existing file is replaced) and turns logging on:
// log owns the file, state.log_file points to it. False when the file cannot
// be created; then the state and log are as they were.
bool StartLog(ControllerState& s, std::unique_ptr<DataLogFile>& log, const std::string& path,
              LogLayout layout);

// Closes the log and turns logging off; returns the status line:
// kLoggingFinishedText, or LoggingFailedText when the last lines could not be
// written.
std::string StopLog(ControllerState& s, std::unique_ptr<DataLogFile>& log);

// The tick's log step, while logging is on: appends the line of s to
// state.log_file (set by StartLog). A failed write closes the file and turns
// logging off (the owner keeps the closed file, whose Error() tells why) and
// returns false; nothing is shown from here, the caller puts
// LoggingFailedText on the status line.
bool WriteLogLine(ControllerState& s);

}  // namespace pidlab
