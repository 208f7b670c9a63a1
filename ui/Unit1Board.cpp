// The board status field: the open at start-up and on a double click, and a
// watch that turns it to "Not ok!" when the board goes away afterwards.
#include <QTimer>

#include "board/Board.h"
#include "ui/Unit1.h"

using namespace pidlab;

namespace {

// How often the status is checked. With the driver's own limit on a silent
// board this shows a lost board within a second; the check only copies a flag.
constexpr int kBoardWatchMs = 200;

// The field is 41 pixels wide and shows "Not ok!" at most; the reason after
// it is read in the tooltip.
void ShowBoardStatus(QLineEdit* field, const QString& text) {
  SetFieldText(field, text);
  field->setToolTip("Board status: " + text + "\nDouble-click to open the board again.");
}

}  // namespace

void TForm1::OpenBoardAndShow(OpenMode mode) {
  board_open_result_ = board_->OpenBoard(mode);
  ShowBoardStatus(InitEdit, QString::fromUtf8(BoardStatusText(board_open_result_, board_->Fault())));
  if (!BoardWatch) {
    BoardWatch = new QTimer(this);
    connect(BoardWatch, &QTimer::timeout, this, &TForm1::CheckBoardStatus);
    BoardWatch->start(kBoardWatchMs);
  }
}

void TForm1::InitEditDblClick() {
  OpenBoardAndShow(OpenMode::Again);
}

void TForm1::CheckBoardStatus() {
  // A board that came back by itself is open whatever the last open said.
  if (board_->Answering()) board_open_result_ = 0;
  const QString text = QString::fromUtf8(BoardStatusText(board_open_result_, board_->Fault()));
  if (InitEdit->text() != text) ShowBoardStatus(InitEdit, text);
}
