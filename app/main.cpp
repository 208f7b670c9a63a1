// Entry point of both board programs; which board is driven is decided by
// the board library the program is linked with.
#include <QApplication>
#include <QIcon>
#include <cstdio>
#include <cstring>

#include "board/Board.h"
#include "loop/Guardian.h"
#include "loop/QuitSignals.h"
#include "ui/DisplayCheck.h"
#include "ui/ExitPaths.h"
#include "ui/Unit1.h"
#include "ui/Version.h"

int main(int argc, char** argv) {
  pidlab::BlockQuitSignals();  // before any thread: they go to the signal thread only
  // Answered before Qt starts, so they work without a display.
  const char* program = std::strrchr(argv[0], '/') ? std::strrchr(argv[0], '/') + 1 : argv[0];
  if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
    std::printf("%s\n", pidlab::kVersionLine);
    return 0;
  }
  if (argc == 2 && std::strcmp(argv[1], "--help") == 0) {
    std::printf(
        "Usage: %s [--help | --version]\n"
        "The PID lab window for the %s board, or the simulated process without one.\n"
        "F1 in the window opens the user guide (%s); see also man %s.\n",
        program, pidlab::BoardName(), pidlab::kGuidePath, program);
    return 0;
  }
  if (!CheckDisplay(program)) return 1;
  pidlab::StartGuardian(&pidlab::MakeBoard);
  QApplication app(argc, argv);
  // Taskbars that read the window's own icon show the installed theme icon;
  // those that go by the menu entry find it by the desktop file's name.
  QApplication::setWindowIcon(QIcon::fromTheme("pidlab"));
  QGuiApplication::setDesktopFileName(program);
  InstallExitPaths(app);
  TForm1 form(pidlab::MakeBoard(), VariantForBoard(pidlab::BoardName()));
  form.show();
  return app.exec();
}
