// "Load process…" and "Unload process": the simulation runs on a teacher's
// process file, an identification exercise whose answer no text of the
// window may show, until the process open before it returns.
#include <QFileDialog>
#include <QFileInfo>
#include <QMenu>
#include <QSignalBlocker>

#include "engine/SettingRules.h"
#include "ui/ProcessKindDialog.h"
#include "ui/Tooltips.h"
#include "ui/Unit1.h"

using namespace pidlab;

namespace {

QString Qs(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

QString OwnTooltip(const QWidget* control) {
  for (const Tooltip& tip : Tooltips())
    if (control->objectName() == Qs(tip.control)) return Qs(tip.text);
  return QString();
}

}  // namespace

QList<QLineEdit*> TForm1::ProcessFields() const {
  return {kmEdit, T1Edit, T2Edit, tauEdit, SigmaEdit};
}

void TForm1::WireProcessMenu() {
  ProcessMenu = new QMenu(this);
  ProcessMenu->setObjectName("ProcessMenu");
  LoadProcessAction = ProcessMenu->addAction("Load process…");
  UnloadProcessAction = ProcessMenu->addAction("Unload process");
  UnloadProcessAction->setEnabled(false);
  connect(LoadProcessAction, &QAction::triggered, this, Held([this] { LoadProcessClick(); }));
  connect(UnloadProcessAction, &QAction::triggered, this, Held([this] { UnloadProcessClick(); }));
  // Beside the window's other file commands, and on the process group's box.
  for (QWidget* control : std::initializer_list<QWidget*>{LoadParButton, SaveParButton, SimuBox}) {
    control->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(control, &QWidget::customContextMenuRequested, this,
            [this, control](const QPoint& pos) { ProcessMenu->popup(control->mapToGlobal(pos)); });
  }
}

void TForm1::LoadProcessClick() {
  const QString name = AskFileName(FileDialog::OpenProcess);
  if (!name.isEmpty()) LoadProcessFile(name);
}

void TForm1::UnloadProcessClick() {
  if (loaded_process_) RestoreOpenProcess();
}

bool TForm1::LoadProcessFile(const QString& path) {
  // The reasons never quote what the file decodes to.
  const Parsed<ProcessSettings> p = ReadProcessFile(path.toStdString());
  if (!p) {
    ShowMessage(path + ": " + Qs(p.message) + ". The process stays as it was.");
    return false;
  }
  HideProcess(path, *p.value);
  return true;
}

void TForm1::HideProcess(const QString& path, const ProcessSettings& p) {
  ControllerState& s = *state_;
  // A second file replaces the first; "Unload" still returns to the process
  // open before either.
  if (!loaded_process_) loaded_process_ = LoadedProcess{{}, {}, ProcessSettingsOf(s), s.Simulation};
  loaded_process_->path = QFileInfo(path).absoluteFilePath();
  loaded_process_->settings = p;
  s.process_hidden = true;
  // An exercise runs on the simulation: the box is set, not clicked, since
  // its handler would read the process from the fields.
  s.Simulation = true;
  ApplyProcessSettings(s, p);
  {
    const QSignalBlocker quiet(SimuBox);
    SimuBox->setChecked(true);
  }
  ShowProcessGroup();
}

void TForm1::RestoreOpenProcess() {
  ControllerState& s = *state_;
  const LoadedProcess was = *loaded_process_;
  loaded_process_.reset();
  s.process_hidden = false;
  s.Simulation = was.simulation_open;
  ApplyProcessSettings(s, was.open);
  {
    const QSignalBlocker quiet(SimuBox);
    SimuBox->setChecked(s.Simulation);
  }
  ShowProcessGroup();
}

void TForm1::ShowProcessGroup() {
  const bool hidden = loaded_process_.has_value();
  const ControllerState& s = *state_;
  // ShowValue writes "hidden" into a process field while a file is loaded.
  const std::pair<QLineEdit*, double> shown[] = {
      {kmEdit, s.km}, {T1Edit, s.T1}, {T2Edit, s.T2}, {tauEdit, DeadTimeShown()}, {SigmaEdit, s.sigma}};
  for (const auto& [field, value] : shown) {
    field->setReadOnly(hidden);
    ShowValue(field, value);
    field->setToolTip(hidden ? Qs(HiddenProcessTooltip()) : OwnTooltip(field));
  }
  for (QWidget* control :
       std::initializer_list<QWidget*>{kmButton, T1Button, T2Button, tauButton, SigmaButton, SetProcParButton,
                                       SimuBox, ProcessKindButton})
    control->setEnabled(!hidden);
  // The kind is part of the answer too: its dialog shows the open process or nothing.
  if (ProcessKindDlg) {
    if (hidden)
      ProcessKindDlg->hide();
    else
      ProcessKindDlg->Show(CurrentKindSettings(s));
  }
  UnloadProcessAction->setEnabled(hidden);
}
