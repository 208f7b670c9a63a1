#include "files/DataLog.h"

#include <sys/stat.h>

#include <cerrno>
#include <filesystem>
#include <system_error>

namespace pidlab {

namespace {

// Reason text of an errno value (the operating system's wording).
std::string SystemReason(int err) {
  return err != 0 ? std::generic_category().message(err) : "the file could not be written";
}

std::string FullName(const std::string& path) {
  std::error_code ec;
  const std::filesystem::path full = std::filesystem::absolute(path, ec);
  return ec ? path : full.string();
}

}  // namespace

DataLogFile::~DataLogFile() {
  Close();
}

bool DataLogFile::Open(const std::string& path, LogLayout layout) {
  Close();
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  std::setvbuf(f, buffer_, _IOFBF, sizeof buffer_);
  file_ = f;
  layout_ = layout;
  path_ = FullName(path);
  error_.clear();
  unflushed_ = 0;
  return true;
}

bool DataLogFile::WriteLine(const ControllerState& s) {
  if (!file_ || !error_.empty()) return false;
  const size_t n = FormatLogLine(s, layout_, line_);
  errno = 0;
  if (std::fwrite(line_, 1, n, file_) != n) return Fail(SystemReason(errno));
  unflushed_ += s.h;
  // The slack absorbs rounding in the sum: ten lines at h = 0.1 make a second.
  if (unflushed_ < kLogFlushInterval - 1e-9) return true;
  return Flush();
}

bool DataLogFile::Flush() {
  unflushed_ = 0;
  errno = 0;
  if (std::fflush(file_) != 0) return Fail(SystemReason(errno));
  // A file deleted while open takes its writes without complaint and loses
  // them all at the close; tell the operator now instead.
  struct stat st {};
  if (::fstat(::fileno(file_), &st) == 0 && st.st_nlink == 0) return Fail("the log file was removed");
  return true;
}

bool DataLogFile::Fail(std::string reason) {
  if (error_.empty()) error_ = std::move(reason);
  return false;
}

bool DataLogFile::Close() {
  if (!file_) return error_.empty();
  if (error_.empty()) Flush();
  errno = 0;
  // fclose writes out what a failed flush left in the buffer, or fails again.
  if (std::fclose(file_) != 0) Fail(SystemReason(errno));
  file_ = nullptr;
  return error_.empty();
}

std::string LoggingToText(std::string_view full_path) {
  return "Logging to " + std::string(full_path);
}

std::string LoggingFailedText(std::string_view reason) {
  return "Logging failed: " + std::string(reason);
}

bool StartLog(ControllerState& s, std::unique_ptr<DataLogFile>& log, const std::string& path,
              LogLayout layout) {
  auto file = std::make_unique<DataLogFile>();
  if (!file->Open(path, layout)) return false;
  log = std::move(file);  // a log still open (never from the window's button) is closed here
  s.log_file = log.get();
  s.logging = true;
  return true;
}

std::string StopLog(ControllerState& s, std::unique_ptr<DataLogFile>& log) {
  s.logging = false;
  s.log_file = nullptr;
  if (!log) return std::string(kLoggingFinishedText);
  const bool closed = log->Close();
  const std::string text = closed ? std::string(kLoggingFinishedText) : LoggingFailedText(log->Error());
  log.reset();
  return text;
}

bool WriteLogLine(ControllerState& s) {
  if (s.log_file && s.log_file->WriteLine(s)) return true;
  if (s.log_file) s.log_file->Close();
  s.logging = false;
  s.log_file = nullptr;
  return false;
}

}  // namespace pidlab
