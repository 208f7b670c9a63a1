#include "files/DataLog.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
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
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) return false;
  if (!buffer_) buffer_ = std::make_unique<char[]>(kLogBufferSize);
  fd_ = fd;
  layout_ = layout;
  path_ = FullName(path);
  error_.clear();
  unflushed_ = 0;
  written_ = 0;
  used_ = 0;
  return true;
}

bool DataLogFile::WriteLine(const ControllerState& s) {
  if (fd_ < 0 || !error_.empty()) return false;
  const size_t n = FormatLogLine(s, layout_, line_);
  // Lines of extreme values can fill the buffer within the second: write
  // out the whole lines it holds and start afresh.
  if (used_ + n > kLogBufferSize && !WriteOut()) return false;
  std::memcpy(buffer_.get() + used_, line_, n);
  used_ += n;
  unflushed_ += s.h;
  // The slack absorbs rounding in the sum: ten lines at h = 0.1 make a second.
  if (unflushed_ < kLogFlushInterval - 1e-9) return true;
  return Flush();
}

bool DataLogFile::Flush() {
  unflushed_ = 0;
  if (!WriteOut()) return false;
  // A file deleted while open takes its writes without complaint and loses
  // them all at the close; tell the operator now instead.
  struct stat st {};
  if (::fstat(fd_, &st) == 0 && st.st_nlink == 0) return Fail("the log file was removed");
  return true;
}

bool DataLogFile::WriteOut() {
  size_t done = 0;
  while (done < used_) {
    const ssize_t r = ::write(fd_, buffer_.get() + done, used_ - done);
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) {
      const int err = r < 0 ? errno : 0;
      // Leave no partial line behind (a full disk can take part of a write).
      // Should even that fail, the write's own reason is the one to report.
      if (done > 0) {
        [[maybe_unused]] const int cut = ::ftruncate(fd_, written_);
      }
      used_ = 0;
      return Fail(SystemReason(err));
    }
    done += static_cast<size_t>(r);
  }
  written_ += static_cast<off_t>(used_);
  used_ = 0;
  return true;
}

bool DataLogFile::Fail(std::string reason) {
  if (error_.empty()) error_ = std::move(reason);
  return false;
}

bool DataLogFile::Close() {
  if (fd_ < 0) return error_.empty();
  if (error_.empty()) Flush();
  if (::close(fd_) != 0 && errno != EINTR) Fail(SystemReason(errno));
  fd_ = -1;
  used_ = 0;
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
