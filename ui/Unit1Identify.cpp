// Identification in the window: its dialog from the step-test box's pop-up,
// the records it fits (the step test, a data-log file, the loop's last
// seconds as the hand-over brought them) and "Use this model", which makes
// the fitted model the one the rules work from.
#include <QFileInfo>

#include "tuning/IdentifyFile.h"
#include "ui/IdentifyDialog.h"
#include "ui/Unit1.h"

using namespace pidlab;

void TForm1::WireIdentifyMenu() {
  IdentifyAction = StepBoxMenu->addAction("Identify…");
  // Not held: a fit takes longer than a tick may wait; the record is copied
  // with the loop held only for the copy.
  connect(IdentifyAction, &QAction::triggered, this, [this] { IdentifyClick(); });
}

void TForm1::IdentifyClick() {
  if (!IdentifyDlg) {
    auto fetch = [this](IdentifySource source, const QString& file, double seconds) {
      FetchedRecord f;
      CopyFromLoop([&](const ControllerState& s) {
        f.c_h = s.c_h;
        if (source == IdentifySource::StepTest) {
          if (s.st_running) {
            f.refusal = "a step test is recording: stop it first";
          } else {
            f.record = RecordOfStepTest(
                {s.st_data.data(), static_cast<size_t>(std::clamp(s.st_n, 0, kStepTestCapacity))});
          }
        }
      });
      if (source == IdentifySource::StepTest) {
        if (f.refusal.empty() && f.record.t.empty()) f.refusal = "no step test recorded or loaded";
        f.source = "the step-test record";
      } else if (source == IdentifySource::DataLogFile) {
        if (file.trimmed().isEmpty()) {
          f.refusal = "choose a data-log file first";
          return f;
        }
        const Parsed<IdentifyFileRecord> read = ReadIdentifyFile(file.toStdString(), decimal_sep_);
        if (!read) {
          f.refusal = QFileInfo(file).fileName().toStdString() + ": " + read.message;
          return f;
        }
        f.record = read.value->record;
        f.source = QString::fromStdString(read.value->kind) + " " + QFileInfo(file).fileName();
      } else {
        if (!identify_ticks_.empty()) {
          const double end = identify_ticks_.back().t;
          for (const TickSample& t : identify_ticks_) {
            if (t.t < end - seconds) continue;
            f.record.t.push_back(t.t);
            f.record.y.push_back(t.y);
            f.record.u.push_back(t.u);
            f.record.ref.push_back(t.ref);
          }
        }
        if (f.record.t.empty()) f.refusal = "the loop has not run since the window opened";
        f.free_start = true;
        f.source = "the loop's last " + QString::fromStdString(FormatReal(seconds, decimal_sep_)) + " s";
      }
      return f;
    };
    IdentifyDlg = new IdentifyDialog(
        fetch, [this] { return AskFileName(FileDialog::OpenDialog1, {}); }, ImageNameAsker("identify"),
        MessageTeller(), decimal_sep_, this);
    connect(IdentifyDlg, &IdentifyDialog::ModelChosen, this, &TForm1::UseIdentifiedModel);
  }
  IdentifyDlg->show();
  IdentifyDlg->raise();
  IdentifyDlg->activateWindow();
}

void TForm1::UseIdentifiedModel(double k0, double L, double T, const QString& source) {
  {
    const LoopHold hold(*this);
    state_->k0 = k0;
    state_->L = L;
    state_->T = T;
  }
  identified_ = ModelInUse{k0, L, T, source, IdentifyDlg && IdentifyDlg->ModelIsIntegrating()};
  FollowModelAfterHandler();
}

bool TForm1::HoldsIdentifiedModel(const ControllerState& s) const {
  return identified_ && identified_->k0 == s.k0 && identified_->L == s.L && identified_->T == s.T;
}

void TForm1::KeepIdentifyTicks(const std::vector<TickSample>& samples) {
  identify_ticks_.insert(identify_ticks_.end(), samples.begin(), samples.end());
  while (identify_ticks_.size() > kIdentifyTicks) identify_ticks_.pop_front();
}
