/*
 * Routes fatal Qt messages and quit signals to a halt before the program ends. The signal thread
 * writes a byte into a non-blocking pipe. A socket notifier on the read end runs in the event
 * loop, drains the pipe and quits the application.
 */
#include "ui/ExitPaths.h"

#include <fcntl.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QSocketNotifier>

#include "loop/QuitSignals.h"
#include "loop/SafeExit.h"

namespace {

int quit_pipe[2] = {-1, -1};
QtMessageHandler previous_handler = nullptr;

// On the signal thread, after the loop was halted: the event loop does the rest.
void AskToQuit() {
  const char byte = 1;
  // A pipe write wakes the event loop without touching Qt objects from the signal thread; if the
  // pipe is full, the byte is dropped.
  [[maybe_unused]] const ssize_t n = ::write(quit_pipe[1], &byte, 1);
}

void OnMessage(QtMsgType type, const QMessageLogContext& context, const QString& text) {
  if (type == QtFatalMsg) pidlab::HaltForExit();
  if (previous_handler) previous_handler(type, context, text);
}

}  // namespace

void InstallExitPaths(QCoreApplication& app) {
  previous_handler = qInstallMessageHandler(&OnMessage);
  // An existing pipe or a failing pipe2 returns here, after the message handler is installed.
  if (quit_pipe[0] >= 0 || ::pipe2(quit_pipe, O_NONBLOCK | O_CLOEXEC) != 0) return;
  auto* notifier = new QSocketNotifier(quit_pipe[0], QSocketNotifier::Read, &app);
  QObject::connect(notifier, &QSocketNotifier::activated, &app, [&app] {
    char buffer[16];
    // The pipe is drained so that the notifier does not fire again for bytes already seen.
    while (::read(quit_pipe[0], buffer, sizeof buffer) > 0) {
    }
    app.quit();
  });
  pidlab::StartQuitSignalThread(&AskToQuit);
}
