// The process kind in the window: "kind" in the process group opens its
// dialog; "Apply" there sets the kind, its settings and the valve with the
// loop held, as the process fields' buttons set theirs.
#include "engine/SettingRules.h"
#include "ui/DialogPlace.h"
#include "ui/ProcessKindDialog.h"
#include "ui/Unit1.h"

using namespace pidlab;

void TForm1::ProcessKindClick() {
  if (!ProcessKindDlg) {
    ProcessKindDlg = new ProcessKindDialog(decimal_sep_, this);
    connect(ProcessKindDlg->ApplyButton, &QPushButton::clicked, this, Held([this] { ProcessKindApply(); }));
    PlaceDialog(ProcessKindDlg, this, ProcessKindDlg->sizeHint());
  }
  ProcessKindDlg->Show(CurrentKindSettings(*state_));
  ProcessKindDlg->show();
  ProcessKindDlg->raise();
  ProcessKindDlg->activateWindow();
}

void TForm1::ProcessKindApply() {
  KindSettings k = CurrentKindSettings(*state_);
  k.kind = ProcessKindDlg->ChosenKind();
  k.valve = ProcessKindDlg->ChosenValve();
  // Only the fields the choice reads: a stray text in a disabled one stops nothing.
  for (auto [field, value] : {std::pair{ProcessKindDlg->kvEdit, &k.kv},
                              {ProcessKindDlg->u0Edit, &k.u0},
                              {ProcessKindDlg->TzEdit, &k.Tz},
                              {ProcessKindDlg->REdit, &k.R}}) {
    if (!field->isEnabled()) continue;
    const std::optional<double> v = ReadReal(field);
    if (!v) return;  // the message names the text; nothing is applied
    *value = *v;
  }
  ApplyKindSettings(*state_, k);
  // The rules may have held a value: the fields show what is in force.
  ProcessKindDlg->Show(CurrentKindSettings(*state_));
}
