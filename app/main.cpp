// Entry point of both board programs; which board is driven is decided by
// the board library the program is linked with.
#include <QApplication>

#include "board/Board.h"
#include "ui/ExitPaths.h"
#include "ui/Unit1.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  InstallExitPaths(app);
  TForm1 form(pidlab::MakeBoard(), VariantForBoard(pidlab::BoardName()));
  form.show();
  return app.exec();
}
