#pragma once
// The main window: it wires controls to the engine and shows the loop.

#include <QLineEdit>
#include <QTimer>
#include <QWidget>
#include <memory>

#include "board/Board.h"
#include "engine/ControllerState.h"

class TForm1 : public QWidget {
  Q_OBJECT

 public:
  TForm1(std::unique_ptr<pidlab::Board> board, QPoint first_position, QWidget* parent = nullptr);

  pidlab::ControllerState& State() { return *state_; }

 private slots:
  void Timer1Timer();

 private:
  std::unique_ptr<pidlab::ControllerState> state_;
  std::unique_ptr<pidlab::Board> board_;
  char decimal_sep_ = '.';
  QLineEdit* InitEdit = nullptr;
  QLineEdit* yEdit = nullptr;
  QLineEdit* uEdit = nullptr;
  QTimer* Timer1 = nullptr;
};
