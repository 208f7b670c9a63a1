#include "loop/QuitSignals.h"

#include <pthread.h>
#include <unistd.h>

#include <csignal>
#include <ctime>
#include <thread>

#include "loop/SafeExit.h"

namespace pidlab {
namespace {

sigset_t QuitSet() {
  sigset_t set;
  sigemptyset(&set);
  for (int sig : {SIGTERM, SIGINT, SIGHUP}) sigaddset(&set, sig);
  return set;
}

}  // namespace

void BlockQuitSignals() {
  const sigset_t set = QuitSet();
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

void StartQuitSignalThread(std::function<void()> ask_quit, std::chrono::milliseconds grace) {
  BlockQuitSignals();
  std::thread([ask = std::move(ask_quit), grace] {
    const sigset_t set = QuitSet();
    int sig = 0;
    while (sigwait(&set, &sig) != 0) {
    }
    HaltForExit();
    if (ask) ask();
    // The window's own way out closes what is left; a window that cannot run
    // (its display stopped) does not keep the process alive.
    const auto s = std::chrono::duration_cast<std::chrono::seconds>(grace);
    const timespec wait{static_cast<time_t>(s.count()),
                        static_cast<long>(std::chrono::nanoseconds(grace - s).count())};
    siginfo_t info;
    (void)sigtimedwait(&set, &info, &wait);
    ::_exit(128 + sig);
  }).detach();
}

}  // namespace pidlab
