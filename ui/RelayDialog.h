#pragma once
// "Relay experiment…": a non-modal window with the relay's settings d, eps
// and u0 (by default eps and u0 measured over a settled stretch before the
// relay switches, and what was measured shown), Start and Stop, the cycles as they come, the ultimate gain
// and period once the cycle has converged, and the proposals with their predicted responses in the table of
// the tuning rules, whose "Propose K, Ti, Td" writes a row into the window's fields in red.

#include <QCheckBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <vector>

#include "engine/RelayState.h"
#include "tuning/PredictedResponse.h"
#include "ui/FigureFile.h"

class RulesDialog;

class RelayDialog : public QDialog {
  Q_OBJECT

 public:
  RelayDialog(AskImageName ask, TellMessage tell, char decimal_sep, QWidget* parent);

  // The experiment as the loop left it (h the sampling period): new cycles
  // are added to the list, a new start clears it, and the status line says
  // how it stands. What the watch before the relay measured goes into the
  // Measured line, and once the relay switches into the eps and u0 fields.
  void ShowProgress(const pidlab::RelayState& r, double h);
  // The experiment whose result the dialog shows, so that it is worked out once.
  bool ShowsResultOf(const pidlab::RelayState& r) const;
  // The ended experiment's result (Ku, Pu and the model, or why there is none)
  // and the proposals; no rows when there is no model. The dialog keeps its
  // size and place, and the focus stays where the operator has it.
  void ShowResult(const pidlab::RelayState& r, const QString& result,
                  const std::vector<pidlab::RuleRow>& rows);

  QLineEdit *dEdit, *epsEdit, *u0Edit;
  QCheckBox* MeasureBox;  // measure eps and u0 first (checked), else the entered values
  QPushButton *StartButton, *StopButton;
  QPlainTextEdit* Cycles;
  QLabel *Status, *Measured, *Result;
  RulesDialog* Rules;  // the table of proposals, inside this window

 private:
  char decimal_sep_;
  int32_t shown_serial_ = -1;  // the experiment on show
  int shown_cycles_ = 0;
  int32_t measured_serial_ = -1;  // the experiment whose measurement is in the fields
  int32_t result_serial_ = -1;    // the experiment whose result is shown
};
