/*
 * Builds the non-modal relay experiment window: fields for d, ε and u0, the "Measure first" box,
 * Start and Stop, a cycle log, and status, measured and result lines over an embedded rules table.
 * The window passes each relay state to ShowProgress. The dialog remembers the run's serial and
 * how many cycles it has logged, so each call appends only new cycles and writes the measured line
 * once per run. ShowResult fills the result and table and records the serial, which ShowsResultOf
 * compares so the caller can avoid repeating it.
 */
#include "ui/RelayDialog.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include "engine/NumberText.h"
#include "engine/Relay.h"
#include "tuning/RelayTuning.h"
#include "ui/RulesDialog.h"

using namespace pidlab;

namespace {

constexpr int kDigits = 4;  // significant digits of the cycle figures
constexpr const char* kMeasureText = "Measure first";
// What the Measured line says until a watch has measured something.
constexpr const char* kMeasureNote =
    "Measure first: ε = 3 standard deviations of y's noise and u0 = the mean output, over a settled "
    "stretch before the relay switches.";
constexpr const char* kNotSettledAdvice =
    " Press Start to watch again, or clear \"Measure first\" to start with the entered ε and u0.";

// Each line gets a full stop and lines are joined by spaces, so {"a", "b"} gives "a. b."; no lines
// give an empty string.
QString Joined(const std::vector<std::string>& lines) {
  QString text;
  for (const std::string& line : lines) {
    text += (text.isEmpty() ? "" : " ") + QString::fromStdString(line) + ".";
  }
  return text;
}

}  // namespace

RelayDialog::RelayDialog(AskImageName ask, TellMessage tell, char decimal_sep, QWidget* parent)
    : QDialog(parent), decimal_sep_(decimal_sep) {
  setObjectName("RelayDialog");
  setWindowTitle("Relay experiment");
  setModal(false);
  dEdit = new QLineEdit(this);
  dEdit->setToolTip("Relay amplitude d, V: the output is u0 + d or u0 - d");
  epsEdit = new QLineEdit(this);
  epsEdit->setToolTip("Hysteresis ε, V: the relay switches when the error passes +ε or -ε");
  u0Edit = new QLineEdit(this);
  u0Edit->setPlaceholderText("output in force");
  u0Edit->setToolTip("Bias u0, V; empty: the output in force when the experiment starts");
  MeasureBox = new QCheckBox(kMeasureText, this);
  MeasureBox->setChecked(true);
  MeasureBox->setToolTip(
      "Before the relay switches, y is watched under the controller until one expected period (100 to "
      "2000 ticks) is settled: the standard deviation of y about its mean at most 1.5 times that of its "
      "noise (from successive differences), or 1 mV. ε is then 3 standard deviations of y's noise and u0 "
      "the mean output over that stretch. Not settled within 20 such stretches, nothing is switched. "
      "Cleared: the relay starts at once with the entered ε and u0.");
  StartButton = new QPushButton("Start", this);
  StartButton->setToolTip("The relay takes the controller's place until the cycle has converged");
  StopButton = new QPushButton("Stop", this);
  StopButton->setToolTip("Ends the experiment; the controller takes over from the relay's output");
  Cycles = new QPlainTextEdit(this);
  Cycles->setReadOnly(true);
  // Beyond 200 lines the oldest are dropped from the log.
  Cycles->setMaximumBlockCount(200);
  Status = new QLabel(this);
  Status->setWordWrap(true);
  Measured = new QLabel(this);
  Measured->setObjectName("Measured");
  Measured->setWordWrap(true);
  Measured->setTextInteractionFlags(Qt::TextSelectableByMouse);
  Measured->setText(kMeasureNote);
  Result = new QLabel(this);
  Result->setWordWrap(true);
  Result->setTextInteractionFlags(Qt::TextSelectableByMouse);
  Rules = new RulesDialog(std::move(ask), std::move(tell), decimal_sep, this);
  // Clearing the window flags makes the rules dialog an ordinary child widget placed in this
  // layout.
  Rules->setWindowFlags(Qt::Widget);  // the table inside this window
  Rules->CloseButton->hide();
  Rules->Measured->hide();  // the comparison with the live loop is the rules dialog's

  auto* fields = new QFormLayout;
  fields->addRow("d (V)", dEdit);
  fields->addRow("ε (V)", epsEdit);
  fields->addRow("u0 (V)", u0Edit);
  fields->addRow(MeasureBox);
  auto* buttons = new QVBoxLayout;
  buttons->addWidget(StartButton);
  buttons->addWidget(StopButton);
  buttons->addStretch(1);
  auto* top = new QHBoxLayout;
  top->addLayout(fields);
  top->addLayout(buttons);
  top->addWidget(Cycles, 1);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(top);
  layout->addWidget(Status);
  layout->addWidget(Measured);
  layout->addWidget(Result);
  layout->addWidget(Rules, 1);
  // The table stays hidden until ShowResult has rows to show.
  Rules->hide();
}

void RelayDialog::ShowProgress(const RelayState& r, double h) {
  // A new serial means a new run, and fewer cycles than logged means the state restarted. Either
  // way the log is cleared and counting starts again.
  if (r.serial != shown_serial_ || r.n_cycles < shown_cycles_) {
    Cycles->clear();
    Measured->setText(MeasureBox->isChecked() ? kMeasureNote : "");
    shown_serial_ = r.serial;
    shown_cycles_ = 0;
  }
  const char sep = decimal_sep_;
  // Only cycles past shown_cycles_ are appended. For example, with 3 shown and n_cycles 5, cycles
  // 4 and 5 are added; r.cycles must hold n_cycles entries.
  for (; shown_cycles_ < r.n_cycles; ++shown_cycles_) {
    const RelayCycle& c = r.cycles[static_cast<size_t>(shown_cycles_)];
    Cycles->appendPlainText(QString("cycle %1: period %2 s, amplitude %3 V%4")
                                .arg(shown_cycles_ + 1)
                                .arg(QString::fromStdString(FormatGeneral(c.period, kDigits, sep)),
                                     QString::fromStdString(FormatGeneral(c.amplitude, kDigits, sep)),
                                     c.converged ? ", converged" : ""));
  }
  // If the relay is neither running nor ended, the status keeps its previous text.
  if (r.running && r.watching) {
    Status->setText(QString::fromStdString(WatchProgressText(r, h, sep)));
  } else if (r.running) {
    Status->setText(QString("Running: %1 cycles, %2 switches.").arg(r.n_cycles).arg(r.switches));
  } else if (r.end != RelayEnd::None) {
    Status->setText(QString("Ended: %1.").arg(RelayEndText(r.end)));
  }
  // Once watching is over with a before-stretch, the measured line is written once per serial.
  if (!r.watching && r.has_before && r.serial != measured_serial_) {
    measured_serial_ = r.serial;
    QString text = Joined(WatchLines(r, h, sep));
    if (r.end == RelayEnd::NotSettled) {
      text += kNotSettledAdvice;
    } else {
      // The fields show what the relay runs with, for a start without watching.
      if (r.set.measure_eps) epsEdit->setText(QString::fromStdString(FormatReal(r.set.eps, sep)));
      if (r.set.measure_u0) u0Edit->setText(QString::fromStdString(FormatReal(r.set.u0, sep)));
      text = "Measured: " + text;
    }
    Measured->setText(text);
  }
  StartButton->setEnabled(!r.running);
  StopButton->setEnabled(r.running);
}

bool RelayDialog::ShowsResultOf(const RelayState& r) const {
  return result_serial_ == r.serial;
}

void RelayDialog::ShowResult(const RelayState& r, const QString& result, const std::vector<RuleRow>& rows) {
  // The serial is recorded even when there are no rows, so ShowsResultOf still reports the result
  // as shown.
  result_serial_ = r.serial;
  Result->setText(result);
  // With no rows only the result text remains and the table is hidden.
  if (rows.empty()) {
    Rules->hide();
    return;
  }
  Rules->SetCaption(result);
  Rules->ShowRules(
      "Proposals from the Ku and Pu of the model's sampled loop, and the classic rules on that model, "
      "each predicted on it.",
      rows,
      "Double-click a row or select it and press \"Propose K, Ti, Td\": its settings go into the "
      "K, Ti and Td fields in red; SetPar applies them. Select rows to compare their predicted curves.");
}
