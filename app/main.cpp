// Entry point of both board programs; which board is driven is decided by
// the board library the program is linked with.
#include <QApplication>
#include <cstring>

#include "board/Board.h"
#include "ui/Unit1.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  // Each program opens where the lab's window layout expects it.
  const bool vm167 = std::strcmp(pidlab::BoardName(), "VM167") == 0;
  TForm1 form(pidlab::MakeBoard(), vm167 ? QPoint(97, 179) : QPoint(215, 161));
  form.show();
  return app.exec();
}
