// Step test, analysis and tuning: the window side of the identification and
// design operations. Every proposal goes into the K, Ti and Td fields in red;
// the running controller changes only when the operator applies them.
#include <QApplication>
#include <QStringList>
#include <algorithm>
#include <cstddef>
#include <span>
#include <vector>

#include "engine/SettingRules.h"
#include "tuning/PolePlacement.h"
#include "tuning/StepAnalysis.h"
#include "tuning/StepTest.h"
#include "tuning/StepTestBox.h"
#include "tuning/StepTestFile.h"
#include "tuning/TuningRule.h"
#include "ui/Tooltips.h"
#include "ui/Unit1.h"

using namespace pidlab;

namespace {

const Colour kBlack = Rgb(0, 0, 0);
const Colour kRed = Rgb(255, 0, 0);

void PaintBox(QPlainTextEdit* memo, const StepBox& box) {
  if (box.paint == BoxPaint::Keep) return;
  QPalette pal = memo->palette();
  if (box.paint == BoxPaint::Window) {
    // The system's background of text areas, not the window's face colour.
    pal.setColor(QPalette::Base, QApplication::palette(memo).color(QPalette::Base));
    pal.setColor(QPalette::Text, ToQColor(kBlack));
  } else {
    pal.setColor(QPalette::Base, ToQColor(box.background));
    pal.setColor(QPalette::Text, ToQColor(box.text));
  }
  memo->setPalette(pal);
}

// Every report replaces all four lines of the box.
void ShowStepBox(QPlainTextEdit* memo, const StepBox& box) {
  PaintBox(memo, box);
  QStringList lines;
  for (const std::string& line : box.lines) lines << QString::fromStdString(line);
  memo->setPlainText(lines.join('\n'));
}

// The box keeps its four short lines; that the analysis found the step inside
// the record, and ignored what came before it, is said in the box's tooltip
// (and in the picture's title), after the box's own explanation.
void ShowStepNote(QPlainTextEdit* memo, const std::string& note) {
  QString tip;
  for (const Tooltip& t : Tooltips()) {
    if (t.control == "Memo1") tip = QString::fromUtf8(t.text.data(), static_cast<qsizetype>(t.text.size()));
  }
  if (!note.empty()) tip += "\n" + QString::fromStdString(note);
  memo->setToolTip(tip);
}

// A proposal is written, never applied; a refusal only explains itself in
// the box and leaves the fields as they were.
void ShowProposal(TForm1& w, const PidProposal& p) {
  if (!p.ok) {
    ShowStepBox(w.Memo1, p.box);
    return;
  }
  for (auto [field, value] : {std::pair{w.KEdit, p.K}, {w.TiEdit, p.Ti}, {w.TdEdit, p.Td}}) {
    SetFieldText(field, w.Num(value));
    SetTextColour(field, kRed);  // also when the text was already there
  }
}

}  // namespace

void TForm1::WireTuningControls() {
  const std::pair<QPushButton*, void (TForm1::*)()> buttons[] = {
      {StartTestButton, &TForm1::StartTestButtonClick},
      {StopTestButton, &TForm1::StopTestButtonClick},
      {ReCalcButton, &TForm1::ReCalcButtonClick},
      {Kc_appr_Button, &TForm1::Kc_appr_ButtonClick},
      {f_aggr_Button, &TForm1::f_aggr_ButtonClick},
      {aed_Button, &TForm1::aed_ButtonClick},
      {Approx2_Button, &TForm1::Approx2_ButtonClick},
      {CalcParamButton, &TForm1::CalcParamButtonClick},
      {TrefButton, &TForm1::TrefButtonClick},
      {SaveStepTestButton, &TForm1::SaveStepTestButtonClick},
      {LoadStepTestButton, &TForm1::LoadStepTestButtonClick},
  };
  for (auto [button, handler] : buttons)
    connect(button, &QPushButton::clicked, this, Held([this, handler] { (this->*handler)(); }));
}

void TForm1::StartTestButtonClick() {
  ControllerState& s = *state_;
  if (RefusedDuringRelay()) return;
  // Ticking the box runs the Manual switch only when it was off (u_man takes
  // the present u); BeginStepTest then finds manual mode on and keeps u_man.
  ManualBox->setChecked(true);
  if (!BeginStepTest(s)) {
    // The second press of a double click: the step is on its way already.
    ShowStepBox(Memo1, ClickStopBox());
    return;
  }
  const auto step = ReadReal(stepEdit);
  if (!step) return;
  const StepBox box = ApplyStep(s, *step);
  ShowValue(umanEdit, s.u_man);
  ShowStepBox(Memo1, box);
}

void TForm1::StopTestButtonClick() {
  ControllerState& s = *state_;
  if (s.st_n < 1) {
    ShowStepBox(Memo1, MustStartBox());
    return;
  }
  s.st_running = false;
  StepBox window_paint;
  window_paint.paint = BoxPaint::Window;
  PaintBox(Memo1, window_paint);
  const auto lev1 = ReadReal(lev1Edit);
  if (!lev1) return;
  s.lev1 = *lev1;  // kept even when lev2 does not parse
  const auto lev2 = ReadReal(lev2Edit);
  if (!lev2) return;
  s.lev2 = *lev2;
  // A c_h that does not parse still lets k0 and T (which do not depend on it)
  // be replaced; L stays and no tuning runs.
  const auto c_h = ReadReal(c_h_Edit);
  const StepModel m = StopAndAnalyse(s, *lev1, *lev2, c_h, decimal_sep_);
  if (!c_h) return;
  ShowStepBox(Memo1, m.box);
  ShowStepNote(Memo1, StepFoundNote(m, decimal_sep_));
  if (m.ok) ProposeTuning();
}

void TForm1::ProposeTuning() {
  ControllerState& s = *state_;
  TuningFactors f;
  const auto c_K = ReadReal(c_K_Edit);
  if (!c_K) return;
  f.c_K = *c_K;
  s.c_K = *c_K;  // kept even when a later field does not parse
  const auto sig = ReadReal(sigEdit);
  if (!sig) return;
  f.sig = *sig;
  f.auto_a_load = auto_a_loadCheckBox->isChecked();
  if (!f.auto_a_load) {
    const auto a_load = ReadReal(a_load_Edit);
    if (!a_load) return;
    f.a_load = *a_load;
  }
  const TuningResult r = pidlab::ProposeTuning(s, f);
  if (r.a_load_shown) SetFieldText(a_load_Edit, Num(*r.a_load_shown));
  for (QLineEdit* field : {c_K_Edit, a_load_Edit, sigEdit}) SetTextColour(field, kBlack);
  ShowProposal(*this, r.pid);
}

void TForm1::ReCalcButtonClick() {
  if (!StepTestFinished(*state_)) {
    ShowStepBox(Memo1, FinishFirstBox());
    return;
  }
  ProposeTuning();
}

void TForm1::Kc_appr_ButtonClick() {
  NextKcApprMode(*state_);
  Kc_appr_Button->setText(QString::number(state_->Kc_appr_mode));
}

void TForm1::f_aggr_ButtonClick() {
  const auto v = ReadReal(f_aggr_Edit);
  if (!v) return;
  state_->f_aggr = *v;
  SetTextColour(f_aggr_Edit, kBlack);
}

void TForm1::aed_ButtonClick() {
  const auto a_d = ReadReal(a_d_Edit);
  if (!a_d) return;
  state_->a_d = *a_d;
  SetTextColour(a_d_Edit, kBlack);
  const auto e_d = ReadReal(e_d_Edit);
  if (!e_d) return;
  state_->e_d = *e_d;
  SetTextColour(e_d_Edit, kBlack);
}

bool TForm1::ReadDesignFields(double& wn, double& zeta, double& alfa) {
  const auto w = ReadReal(wnEdit);
  if (!w) return false;
  const auto z = ReadReal(zEdit);
  if (!z) return false;
  const auto a = ReadReal(alfaEdit);
  if (!a) return false;
  wn = *w;
  zeta = *z;
  alfa = *a;
  return true;
}

void TForm1::Approx2_ButtonClick() {
  const ControllerState& s = *state_;
  const SecondOrderModel m = Approximate2(s.k0, s.L, s.T, decimal_sep_);
  ShowStepBox(Memo1, m.box);
  if (!m.ok) return;
  double wn = 0, zeta = 0, alfa = 0;
  if (!ReadDesignFields(wn, zeta, alfa)) return;
  const auto b_l = ReadReal(b_l_Edit);
  if (!b_l) return;
  for (QLineEdit* field : {wnEdit, zEdit, alfaEdit}) SetTextColour(field, kBlack);
  ShowProposal(*this, DesignForApproximation(m, wn, zeta, alfa, *b_l));
}

void TForm1::CalcParamButtonClick() {
  // The design is computed from the process's settings: with a process file
  // loaded it would hand out the exercise's answer.
  if (loaded_process_) {
    ShowMessage(
        "CalcPar designs from the simulated process's settings, which are hidden while a process "
        "file is loaded. Identify the process (step test, Identify…) and use the tuning rules.");
    return;
  }
  double wn = 0, zeta = 0, alfa = 0;
  if (!ReadDesignFields(wn, zeta, alfa)) return;
  for (QLineEdit* field : {wnEdit, zEdit, alfaEdit}) SetTextColour(field, kBlack);
  ShowProposal(*this, DesignForSimulatedProcess(*state_, wn, zeta, alfa));
}

void TForm1::TrefButtonClick() {
  ControllerState& s = *state_;
  const auto tref = ReadReal(TrefEdit);
  if (!tref) return;
  SetTref(s, *tref, s.Tnum);  // Tref first, so that it stays applied if Tnum does not parse
  ShowValue(TrefEdit, s.Tref);
  if (s.Tref > 0) {
    const auto tnum = ReadReal(TnumEdit);
    if (!tnum) return;
    SetTref(s, s.Tref, *tnum);
  }
  ShowValue(TnumEdit, s.Tnum);
}

void TForm1::SaveStepTestButtonClick() {
  const ControllerState& s = *state_;
  if (s.st_n < 1) {
    ShowStepBox(Memo1, MustHaveBox());
    return;
  }
  const QString name = AskFileName(FileDialog::SaveDialog2);
  if (name.isEmpty()) return;
  // A test may still run: the entries recorded so far are copied under the
  // hold and written outside it, so the loop keeps its ticks meanwhile.
  const size_t n = std::min<size_t>(static_cast<size_t>(s.st_n), s.st_data.size());
  const std::vector<StepTestSample> record(s.st_data.begin(),
                                           s.st_data.begin() + static_cast<std::ptrdiff_t>(n));
  std::string message;
  {
    const LoopRelease writing(*this);
    message = SaveStepTestFile(name.toStdString(), std::span(record.data(), record.size()), decimal_sep_);
  }
  if (!message.empty()) ShowMessage(QString::fromStdString(message));
}

void TForm1::LoadStepTestButtonClick() {
  const QString name = AskFileName(FileDialog::OpenDialog2);
  if (name.isEmpty()) return;
  const StepTestLoad r = LoadStepTestFile(name.toStdString(), *state_, decimal_sep_);
  if (r.status != StepTestLoad::Status::Loaded) {
    ShowMessage(QString::fromStdString(r.message));
    return;
  }
  StopTestButtonClick();
  if (!r.note.empty()) Memo1->setToolTip(Memo1->toolTip() + "\n" + QString::fromStdString(r.note));
  if (r.left_out) ShowMessage(QString::fromUtf8(kStepTestLeftOutMessage));
}
