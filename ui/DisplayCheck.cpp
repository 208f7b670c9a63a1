#include "ui/DisplayCheck.h"

#include <QString>
#include <QtGlobal>
#include <cstdio>
#include <cstdlib>

namespace {

const char* g_program = "pidlab";
QtMessageHandler g_before = nullptr;

void SayNoDisplay() {
  std::fprintf(stderr, "%s: %s\n", g_program, kNoDisplayMessage);
}

void OnToolkitMessage(QtMsgType type, const QMessageLogContext& context, const QString& message) {
  // The toolkit gives up when no platform plugin reaches a display. Nothing
  // has touched the board then, so the output is as it was.
  if (type == QtFatalMsg && message.contains("platform plugin")) {
    SayNoDisplay();
    std::_Exit(1);
  }
  if (g_before) {
    g_before(type, context, message);
  } else if (type != QtDebugMsg) {
    std::fprintf(stderr, "%s\n", qPrintable(message));
  }
}

}  // namespace

bool CheckDisplay(const char* program) {
  g_program = program;
  bool named = false;
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) {
    named = named || !qEnvironmentVariableIsEmpty(name);
  }
  if (!named) {
    SayNoDisplay();
    return false;
  }
  g_before = qInstallMessageHandler(OnToolkitMessage);
  return true;
}
