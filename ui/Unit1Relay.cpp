// The relay experiment in the window: its dialog from the step-test box's
// pop-up, Start and Stop with the loop held, and the cycles brought from the
// loop while it runs. The chart draws the cycle as every other run.
#include <QTimer>

#include "engine/NumberText.h"
#include "engine/Relay.h"
#include "tuning/RelayTuning.h"
#include "ui/DialogPlace.h"
#include "ui/RelayDialog.h"
#include "ui/RulesDialog.h"
#include "ui/Unit1.h"

using namespace pidlab;

namespace {

constexpr int kRelayWatchMs = 200;         // the cycles last seconds: five looks a second are plenty
constexpr double kDefaultAmplitude = 0.5;  // V, a tenth of the output range
constexpr int kDigits = 4;
constexpr const char* kStepTestDuringRelayMessage =
    "The relay experiment is running: stop it in its window before a step test starts.";
constexpr const char* kRelayDuringStepTestMessage =
    "A step test is recording: press Stop steptest before the relay experiment starts.";
// Room for the settings and cycles and, once the result is in, the table
// and curves of the proposals, so that the result does not grow the window.
constexpr QSize kRelayDialogSize(1000, 860);

}  // namespace

void TForm1::WireRelayMenu() {
  RelayAction = StepBoxMenu->addAction("Relay experiment…");
  connect(RelayAction, &QAction::triggered, this, Held([this] { RelayExperimentClick(); }));
  RelayWatch = new QTimer(this);
  RelayWatch->setInterval(kRelayWatchMs);
  connect(RelayWatch, &QTimer::timeout, this, &TForm1::RelayRefresh);
}

void TForm1::RelayExperimentClick() {
  if (!RelayDlg) {
    RelayDlg = new RelayDialog(ImageNameAsker("relay"), MessageTeller(), decimal_sep_, this);
    RelayDlg->dEdit->setText(Num(kDefaultAmplitude));
    RelayDlg->epsEdit->setText(Num(DefaultRelayHysteresis(*state_)));
    connect(RelayDlg->StartButton, &QPushButton::clicked, this, Held([this] { RelayStartClick(); }));
    connect(RelayDlg->StopButton, &QPushButton::clicked, this, Held([this] { RelayStopClick(); }));
    // A relay nobody watches is stopped: closed, its dialog would leave the
    // loop under a relay the main window does not show.
    connect(RelayDlg, &QDialog::finished, this, Held([this] {
              if (state_->relay.running) RelayStopClick();
            }));
    // The same way into the fields as the table of the tuning rules.
    connect(RelayDlg->Rules, &RulesDialog::RuleChosen, this,
            [this](const QString&, double K, double Ti, double Td) {
              const LoopHold hold(*this);
              ProposeRule(K, Ti, Td);
            });
    PlaceDialog(RelayDlg, this, kRelayDialogSize);
  }
  RelayDlg->ShowProgress(state_->relay, state_->h);
  RelayDlg->show();
  RelayDlg->raise();
  RelayDlg->activateWindow();
  if (state_->relay.running) RelayWatch->start();
}

bool TForm1::RefusedDuringRelay() {
  if (!state_->relay.running) return false;
  ShowMessage(kStepTestDuringRelayMessage);
  return true;
}

void TForm1::RelayStartClick() {
  RelaySettings set;
  const std::optional<double> d = ReadReal(RelayDlg->dEdit);
  if (!d) return;
  set.d = *d;
  // Measured: the relay watches for a settled stretch and takes eps and u0
  // from it; the entered values wait for a start without watching.
  const bool measure = RelayDlg->MeasureBox->isChecked();
  set.measure_eps = set.measure_u0 = measure;
  if (!measure) {
    const std::optional<double> eps = ReadReal(RelayDlg->epsEdit);
    if (!eps) return;
    set.eps = *eps;
    if (RelayDlg->u0Edit->text().trimmed().isEmpty()) {
      set.u0 = state_->Manual ? state_->u_man : state_->u;
    } else {
      const std::optional<double> u0 = ReadReal(RelayDlg->u0Edit);
      if (!u0) return;
      set.u0 = *u0;
    }
  } else {
    set.u0 = state_->u;  // a value the refusal accepts; the measurement replaces it
  }
  // Refused before anything changes, manual mode included. A step test
  // would record the relay's output as its step response, and the relay
  // would cycle around the test's step: one at a time.
  if (state_->st_running) {
    ShowMessage(kRelayDuringStepTestMessage);
    return;
  }
  if (const std::string why = RelayRefusal(set); !why.empty()) {
    ShowMessage(QString::fromStdString(why));
    return;
  }
  // The relay replaces the manual output too; the box follows.
  ManualBox->setChecked(false);
  StartRelay(*state_, set);
  RelayDlg->Result->clear();
  RelayDlg->Rules->hide();
  RelayDlg->ShowProgress(state_->relay, state_->h);
  RelayWatch->start();
}

void TForm1::RelayStopClick() {
  EndRelay(*state_, RelayEnd::Stopped);
  // Its proposals are predicted once the loop runs again.
  QTimer::singleShot(0, this, [this] { RelayRefresh(); });
}

void TForm1::RelayRefresh() {
  if (!RelayDlg) return;
  RelayState r;
  PredictionSetup setup;
  CopyFromLoop([&](const ControllerState& s) {
    r = s.relay;
    setup = {s.h, s.N, s.c_h};
  });
  RelayDlg->ShowProgress(r, setup.h);
  if (r.running) return;
  RelayWatch->stop();
  if (r.end == RelayEnd::None || RelayDlg->ShowsResultOf(r)) return;

  const char sep = decimal_sep_;
  auto fig = [sep](double v) { return QString::fromStdString(FormatGeneral(v, kDigits, sep)); };
  // The watch's stretch, when there was one, is the operating point before
  // the relay for the static gain.
  std::optional<SettledStretch> before;
  if (r.has_before && r.before.settled) before = r.before;
  const RelayProposals p = ProposeFromRelay(r, before, setup, sep);
  if (p.describing.Ku == 0) {
    RelayDlg->ShowResult(r, QString("No result: %1.").arg(QString::fromStdString(p.refusal)), {});
    return;
  }
  QString text =
      QString("Describing function: Ku = %1, Pu = %2 s.").arg(fig(p.describing.Ku), fig(p.describing.Pu));
  if (!p.refusal.empty()) {
    text += QString(" %1.").arg(QString::fromStdString(p.refusal));
  } else {
    text += QString(" Model through the measured point: %1; its sampled loop: Ku = %2, Pu = %3 s.")
                .arg(QString::fromStdString(RelayModelText(p.model, sep)), fig(p.model.Ku), fig(p.model.Pu));
  }
  for (const std::string& w : p.warnings) text += " Warning: " + QString::fromStdString(w) + ".";
  RelayDlg->ShowResult(r, text, p.rows);
}
