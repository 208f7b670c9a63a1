/*
 * A small form for the simulated process's kind and valve and the four numbers they read. Combo
 * items are added in the order of kProcessKinds and kValveKinds, so a combo index maps straight
 * back to an enum in ChosenKind and ChosenValve. Show loads the settings in force, formatting
 * numbers with the operator's separator. EnableFields greys out the fields the current choices
 * ignore, after every combo change and after each Show.
 */
#include "ui/ProcessKindDialog.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "engine/NumberText.h"
#include "ui/Tooltips.h"

using namespace pidlab;

ProcessKindDialog::ProcessKindDialog(char decimal_sep, QWidget* parent)
    : QDialog(parent), decimal_sep_(decimal_sep) {
  setObjectName("ProcessKindDialog");
  setWindowTitle("Process kind");
  auto* form = new QFormLayout;
  KindBox = new QComboBox(this);
  KindBox->setObjectName("KindBox");
  for (const ProcessKind k : kProcessKinds) KindBox->addItem(ProcessKindName(k));
  // Object names let the tooltip lookup below find each control with findChild.
  auto edit = [this](const char* name) {
    auto* e = new QLineEdit(this);
    e->setObjectName(name);
    return e;
  };
  kvEdit = edit("kvEdit");
  u0Edit = edit("u0Edit");
  TzEdit = edit("TzEdit");
  ValveBox = new QComboBox(this);
  ValveBox->setObjectName("ValveBox");
  for (const ValveKind v : kValveKinds) ValveBox->addItem(ValveKindName(v));
  REdit = edit("REdit");
  form->addRow("kind", KindBox);
  form->addRow("kv", kvEdit);
  form->addRow("u0", u0Edit);
  form->addRow("Tz", TzEdit);
  form->addRow("valve", ValveBox);
  form->addRow("R", REdit);
  ApplyButton = new QPushButton("Apply", this);
  ApplyButton->setObjectName("KindApplyButton");
  ApplyButton->setDefault(true);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(ApplyButton);
  auto* top = new QVBoxLayout(this);
  top->addLayout(form);
  top->addLayout(buttons);
  // The same words as the window's own controls carry.
  for (const Tooltip& tip : Tooltips()) {
    // Tooltip entries whose control is not in this dialog find nothing and are skipped.
    QWidget* control = findChild<QWidget*>(QString::fromLatin1(tip.control.data(), tip.control.size()));
    if (control) control->setToolTip(QString::fromUtf8(tip.text.data(), tip.text.size()));
  }
  connect(KindBox, &QComboBox::currentIndexChanged, this, [this] { EnableFields(); });
  connect(ValveBox, &QComboBox::currentIndexChanged, this, [this] { EnableFields(); });
  for (QLineEdit* e : {kvEdit, u0Edit, TzEdit, REdit})
    connect(e, &QLineEdit::returnPressed, ApplyButton, &QPushButton::click);
}

void ProcessKindDialog::Show(const KindSettings& k) {
  // The combo is selected by the enum's integer value, so each value must equal its position in
  // kProcessKinds; the same holds for the valve.
  KindBox->setCurrentIndex(static_cast<int>(k.kind));
  ValveBox->setCurrentIndex(static_cast<int>(k.valve));
  auto text = [this](double v) { return QString::fromStdString(FormatReal(v, decimal_sep_)); };
  kvEdit->setText(text(k.kv));
  u0Edit->setText(text(k.u0));
  TzEdit->setText(text(k.Tz));
  REdit->setText(text(k.R));
  // This is called directly because setCurrentIndex emits no change signal when the index is
  // already the same.
  EnableFields();
}

ProcessKind ProcessKindDialog::ChosenKind() const {
  // An empty or unselected combo has index -1; the clamp reads the first kind instead of indexing
  // before the array.
  return kProcessKinds[std::max(0, KindBox->currentIndex())];
}

ValveKind ProcessKindDialog::ChosenValve() const {
  return kValveKinds[std::max(0, ValveBox->currentIndex())];
}

void ProcessKindDialog::EnableFields() {
  const ProcessKind kind = ChosenKind();
  // kv and u0 are enabled only for Integrating, Tz only for InverseResponse, and R only for an
  // equal-percentage valve.
  kvEdit->setEnabled(kind == ProcessKind::Integrating);
  u0Edit->setEnabled(kind == ProcessKind::Integrating);
  TzEdit->setEnabled(kind == ProcessKind::InverseResponse);
  REdit->setEnabled(ChosenValve() == ValveKind::EqualPercentage);
}
