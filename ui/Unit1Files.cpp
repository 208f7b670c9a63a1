// Parameter file and data log.
#include <QFileDialog>
#include <memory>

#include "engine/SettingRules.h"
#include "files/DataLog.h"
#include "files/FileMessages.h"
#include "files/ParameterFile.h"
#include "ui/ProcessKindDialog.h"
#include "ui/Unit1.h"

using namespace pidlab;

namespace {
QString Qs(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}
}  // namespace

QString TForm1::AskFileName(FileDialog which, const QString& suggested) {
  QFileDialog dialog(this);
  FitFileDialog(dialog);
  const bool open = which == FileDialog::OpenDialog1 || which == FileDialog::OpenDialog2;
  dialog.setAcceptMode(open ? QFileDialog::AcceptOpen : QFileDialog::AcceptSave);
  dialog.setFileMode(open ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
  if (which == FileDialog::OpenDialog1) {
    dialog.setWindowTitle("Open File");
    dialog.setNameFilters({"Text file (*.txt)", "All (*)"});
    dialog.setDefaultSuffix("txt");
  } else if (which == FileDialog::OpenProcess) {
    dialog.setWindowTitle("Load process");
    dialog.setNameFilters({"Process file (*.process)", "All (*)"});
  }
  QString& last = dialog_names_[static_cast<int>(which)];
  if (!last.isEmpty()) {
    dialog.selectFile(last);
  } else if (!open) {
    const char* own = which == FileDialog::SaveDialog2 ? "steptest.txt" : "pars.txt";
    dialog.selectFile(suggested.isEmpty() ? QString(own) : suggested);
  }
  const LoopRelease waiting(*this);
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return QString();
  last = dialog.selectedFiles().first();
  return last;
}

void TForm1::SaveParButtonClick() {
  const QString name = AskFileName(FileDialog::SaveDialog1, "pars.txt");
  if (name.isEmpty()) return;
  // A slow disk or network folder must not cost the loop its ticks: the
  // parameters are copied under the hold and written outside it.
  const auto copy = std::make_unique<ControllerState>(*state_);
  std::string process_file;
  if (loaded_process_) {
    // The set names the process file, and holds the process open before it
    // where its settings would stand: see SaveParameterFile.
    copy->process_hidden = false;
    copy->Simulation = loaded_process_->simulation_open;
    ApplyProcessSettings(*copy, loaded_process_->open);
    process_file = loaded_process_->path.toStdString();
  }
  std::string failed;
  {
    const LoopRelease writing(*this);
    failed = SaveParameterFile(*copy, name.toStdString(), decimal_sep_, process_file);
  }
  if (!failed.empty()) ShowMessage(Qs(failed));
}

void TForm1::LoadParButtonClick() {
  const QString name = AskFileName(FileDialog::OpenDialog1);
  if (name.isEmpty()) return;
  ControllerState& s = *state_;
  // The set loads over the process open before a process file, so that a
  // set without some process keys never shows the hidden settings.
  const std::optional<LoadedProcess> exercise = loaded_process_;
  if (exercise) RestoreOpenProcess();
  const auto before = ParameterFieldValues();
  const ParameterLoadResult r = LoadParameterFile(s, name.toStdString(), decimal_sep_);
  // An "h" before a failing pair stays applied, so the interval follows h either way.
  Timer1->Start(s.h);
  if (!r && r.status != ParameterLoadStatus::NotANumber) {
    if (exercise) HideProcess(exercise->path, exercise->settings);  // the state is as it was
    ShowMessage(QString::fromStdString(r.message));
    return;
  }
  if (r) {
    RefreshParameterFields();
  } else {
    // The pairs before the failing one are in force: their fields show them
    // in black; the others keep their texts.
    RefreshChangedFields(before);
  }
  // What depends on the applied values follows them, after a load that
  // stopped part-way as after a whole one.
  ClearChart();
  ClearMissedTicks();
  RefPeriodEdit->setText(QString::number(s.ref_per));
  // The load has set the flags; each box whose state changes runs its
  // handler, which reads the fields just refreshed.
  SimuBox->setChecked(s.Simulation);
  ManualBox->setChecked(s.Manual);
  AutoRefBox->setChecked(s.AutoRef);
  SetFieldText(refEdit, Num(s.ref));
  SetRefBar();
  // An open kind dialog shows the kind the set brought.
  if (ProcessKindDlg && ProcessKindDlg->isVisible()) ProcessKindDlg->Show(CurrentKindSettings(s));
  if (!r) ShowMessage(QString::fromStdString(r.key + ": " + r.message));
  // A set saved with a process file loaded runs on that file again; when it
  // cannot be read, on the process the set holds, and the message says so.
  if (r && !r.process_file.empty()) LoadProcessFile(QString::fromStdString(r.process_file));
}

void TForm1::StartLogButtonClick() {
  ControllerState& s = *state_;
  if (s.logging) {
    LogFilenameEdit->setText(QString::fromStdString(StopLog(s, log_)));
    return;
  }
  // The same dialog as "Save Pars": it offers the name last chosen for either.
  const QString name = AskFileName(FileDialog::SaveDialog1, "log.txt");
  if (name.isEmpty()) return;
  if (!StartLog(s, log_, name.toStdString(), variant_.log_layout)) {
    ShowMessage(Qs(kFileNotOpenedMessage));
    return;
  }
  LogFilenameEdit->setText(QString::fromStdString(LoggingToText(log_->Path())));
}

void TForm1::WireFileControls() {
  connect(SaveParButton, &QPushButton::clicked, this, Held([this] { SaveParButtonClick(); }));
  connect(LoadParButton, &QPushButton::clicked, this, Held([this] { LoadParButtonClick(); }));
  connect(StartLogButton, &QPushButton::clicked, this, Held([this] { StartLogButtonClick(); }));
}
