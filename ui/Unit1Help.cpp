// Help for the operator: tooltips on every control, Enter in a field doing
// what the field's button does, F1 for the user guide and the About box in
// the pop-up menus (the layout has no room for a button).
#include <QAction>

#include "ui/Tooltips.h"
#include "ui/Unit1.h"

void TForm1::WireHelp() {
  for (const pidlab::Tooltip& tip : pidlab::Tooltips()) {
    QWidget* control = findChild<QWidget*>(QString::fromLatin1(tip.control.data(), tip.control.size()));
    if (control) control->setToolTip(QString::fromUtf8(tip.text.data(), tip.text.size()));
  }

  // The field's text stays red until the button runs, as with a click.
  const std::pair<QLineEdit*, QPushButton*> enter[] = {
      {refEdit, refButton},       {loadEdit, loadButton},       {KEdit, KButton},
      {TiEdit, TiButton},         {TdEdit, TdButton},           {NEdit, NButton},
      {hEdit, hButton},           {ToEdit, ToButton},           {wnEdit, CalcParamButton},
      {zEdit, CalcParamButton},   {alfaEdit, CalcParamButton},  {SigmaEdit, SigmaButton},
      {quantEdit, quantButton},   {kmEdit, kmButton},           {T1Edit, T1Button},
      {T2Edit, T2Button},         {tauEdit, tauButton},         {tscaleEdit, tscaleButton},
      {umanEdit, uButton},        {N_pwm_Edit, N_pwm_Button},   {d_pwm_Edit, d_pwm_Button},
      {Tu_Edit, Tu_Button},       {Ty_Edit, Ty_Button},         {TnumEdit, TrefButton},
      {TrefEdit, TrefButton},     {k2Edit, k2Button},           {krEdit, krButton},
      {b_l_Edit, Approx2_Button}, {f_aggr_Edit, f_aggr_Button}, {a_d_Edit, aed_Button},
      {e_d_Edit, aed_Button},
  };
  for (const auto& [field, button] : enter)
    connect(field, &QLineEdit::returnPressed, button, &QPushButton::click);

  GuideAction = new QAction("User guide", this);
  GuideAction->setShortcut(QKeySequence::HelpContents);
  GuideAction->setShortcutContext(Qt::WindowShortcut);
  addAction(GuideAction);  // F1 anywhere in the window
  connect(GuideAction, &QAction::triggered, this, &TForm1::OpenGuide);
  AboutAction = new QAction("About PID lab…", this);
  connect(AboutAction, &QAction::triggered, this, [this] { ShowAbout(AboutText()); });
  // The step-test box's menu keeps to the step test.
  ChartMenu->addSeparator();
  ChartMenu->addAction(GuideAction);
  ChartMenu->addAction(AboutAction);
}
