#pragma once
// "Process kind…": a small non-modal window beside the process group (the
// fixed layout has no room) with the kind of the simulated process, the
// settings that kind reads, and the valve in front of it. "Apply" hands the
// texts to the window, which applies them with the loop held; the fields a
// kind or valve does not read are disabled.

#include <QComboBox>
#include <QDialog>
#include <QLineEdit>
#include <QPushButton>

#include "engine/SettingRules.h"

class ProcessKindDialog : public QDialog {
  Q_OBJECT

 public:
  ProcessKindDialog(char decimal_sep, QWidget* parent);

  // The settings in force, in the fields.
  void Show(const pidlab::KindSettings& k);
  // The kind and valve chosen (the numbers are read by the window).
  pidlab::ProcessKind ChosenKind() const;
  pidlab::ValveKind ChosenValve() const;

  QComboBox *KindBox, *ValveBox;
  QLineEdit *kvEdit, *u0Edit, *TzEdit, *REdit;
  QPushButton* ApplyButton;

 private:
  void EnableFields();
  char decimal_sep_;
};
