#include "loop/Guardian.h"

#include <fcntl.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>

namespace pidlab {
namespace {

// The program's end of the pipe; -1 when no guardian runs or it was released.
std::atomic<int> word_fd{-1};
constexpr char kLeftSafe = 'q';

[[noreturn]] void Guard(int watch, const std::function<std::unique_ptr<Board>()>& make_board) {
  // Not ended with the program's terminal or session: it ends by itself once
  // the program is gone, and its work is then only beginning.
  (void)setsid();
  for (int sig : {SIGTERM, SIGINT, SIGHUP, SIGPIPE}) std::signal(sig, SIG_IGN);
  (void)prctl(PR_SET_NAME, "pidlab-guardian");
  // A reader of the program's output must not wait for the guardian.
  const int null = ::open("/dev/null", O_RDWR | O_CLOEXEC);
  if (null >= 0) {
    ::dup2(null, 0);
    ::dup2(null, 1);
  }
  char word = 0;
  ssize_t n = 0;
  do {
    n = ::read(watch, &word, 1);
  } while (n < 0 && errno == EINTR);
  if (n == 1 && word == kLeftSafe) ::_exit(0);
  // Gone without its word: the board may still drive the process.
  if (std::unique_ptr<Board> board = make_board()) {
    if (board->OpenBoard(OpenMode::Again) >= 0) board->Shutdown();
  }
  ::_exit(0);
}

}  // namespace

bool StartGuardian(std::function<std::unique_ptr<Board>()> make_board) {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return false;
  const pid_t pid = ::fork();
  if (pid < 0) {
    ::close(fds[0]);
    ::close(fds[1]);
    return false;
  }
  if (pid == 0) {
    ::close(fds[1]);
    Guard(fds[0], make_board);
  }
  ::close(fds[0]);
  word_fd.store(fds[1]);
  return true;
}

void ReleaseGuardian() {
  const int fd = word_fd.exchange(-1);
  if (fd < 0) return;
  const char word = kLeftSafe;
  [[maybe_unused]] const ssize_t n = ::write(fd, &word, 1);
  ::close(fd);
}

}  // namespace pidlab
