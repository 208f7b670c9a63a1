#include "ui/ExitPaths.h"

#include <fcntl.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QSocketNotifier>
#include <cerrno>
#include <csignal>

#include "loop/SafeExit.h"

namespace {

int quit_pipe[2] = {-1, -1};
QtMessageHandler previous_handler = nullptr;

// Only an async-signal-safe write here; the event loop does the rest.
extern "C" void OnQuitSignal(int) {
  const int saved = errno;
  const char byte = 1;
  [[maybe_unused]] const ssize_t n = ::write(quit_pipe[1], &byte, 1);
  errno = saved;
}

void OnMessage(QtMsgType type, const QMessageLogContext& context, const QString& text) {
  if (type == QtFatalMsg) pidlab::HaltForExit();
  if (previous_handler) previous_handler(type, context, text);
}

}  // namespace

void InstallExitPaths(QCoreApplication& app) {
  previous_handler = qInstallMessageHandler(&OnMessage);
  if (quit_pipe[0] >= 0 || ::pipe2(quit_pipe, O_NONBLOCK | O_CLOEXEC) != 0) return;
  auto* notifier = new QSocketNotifier(quit_pipe[0], QSocketNotifier::Read, &app);
  QObject::connect(notifier, &QSocketNotifier::activated, &app, [&app] {
    char buffer[16];
    while (::read(quit_pipe[0], buffer, sizeof buffer) > 0) {
    }
    app.quit();
  });
  struct sigaction action {};
  action.sa_handler = &OnQuitSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  for (int sig : {SIGTERM, SIGINT, SIGHUP}) sigaction(sig, &action, nullptr);
}
