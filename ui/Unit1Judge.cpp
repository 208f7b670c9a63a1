// Judging a tuning: the tuning rules side by side with their predicted
// responses, the step test as a picture, and the chart saved as an image.
// The dialogs are non-modal, so the loop runs on while they are open; they
// only propose K, Ti and Td, which the operator applies as any proposal.
#include <QFileDialog>
#include <QFileInfo>
#include <QImage>

#include "engine/NumberText.h"
#include "tuning/PredictedResponse.h"
#include "tuning/RuleTable.h"
#include "tuning/TuningRule.h"
#include "ui/ChartWidget.h"
#include "ui/RulesDialog.h"
#include "ui/StepTestDialog.h"
#include "ui/StripChart.h"
#include "ui/Unit1.h"

using namespace pidlab;

namespace {

QString Qs(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// The window's own rule with the factors its fields show now, read without a
// message (the dialog only reports); none when a field does not parse.
std::optional<RuleProposal> WindowRule(const TForm1& w, const ControllerState& s, char sep) {
  const Parsed<double> c_K = ParseReal(w.c_K_Edit->text().toStdString(), sep);
  const Parsed<double> sig = ParseReal(w.sigEdit->text().toStdString(), sep);
  const Parsed<double> a_load = ParseReal(w.a_load_Edit->text().toStdString(), sep);
  if (!c_K || !sig) return std::nullopt;
  double a = 0;
  if (w.auto_a_loadCheckBox->isChecked()) {
    a = s.f_aggr / (s.L / s.T + s.f_aggr);
  } else if (a_load) {
    a = *a_load.value;
  } else {
    return std::nullopt;
  }
  const PidProposal p = TuningRule(s.k0, s.L, s.T, s.Kc_appr_mode, *c_K.value, *sig.value, a, s.a_d, s.e_d);
  if (!p.ok) return std::nullopt;
  return RuleProposal{kWindowRuleName, p.K, p.Ti, p.Td};
}

}  // namespace

void TForm1::WireJudgeMenus() {
  StepBoxMenu = new QMenu(this);
  CompareRulesAction = StepBoxMenu->addAction("Compare tuning rules…");
  ShowStepTestAction = StepBoxMenu->addAction("Show step test…");
  ChartMenu = new QMenu(this);
  SaveChartAction = ChartMenu->addAction("Save chart as PNG…");
  SaveChartSvgAction = ChartMenu->addAction("Save chart as SVG…");
  connect(CompareRulesAction, &QAction::triggered, this, Held([this] { CompareRulesClick(); }));
  connect(ShowStepTestAction, &QAction::triggered, this, Held([this] { ShowStepTestClick(); }));
  connect(SaveChartAction, &QAction::triggered, this, Held([this] { SaveChartClick(); }));
  connect(SaveChartSvgAction, &QAction::triggered, this, Held([this] { SaveChartSvgClick(); }));

  // The box and the chart keep their places and sizes; only a right click is added.
  Memo1->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(Memo1, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& pos) { StepBoxMenu->popup(Memo1->mapToGlobal(pos)); });
  PlotWin->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(PlotWin, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& pos) { ChartMenu->popup(PlotWin->mapToGlobal(pos)); });
}

void TForm1::CompareRulesClick() {
  const ControllerState& s = *state_;
  const char sep = decimal_sep_;
  if (!RulesDlg) {
    RulesDlg = new RulesDialog(sep, this);
    connect(RulesDlg, &RulesDialog::RuleChosen, this, [this](double K, double Ti, double Td) {
      const LoopHold hold(*this);
      ProposeRule(K, Ti, Td);
    });
  }
  const RuleSet classic = ClassicRules(s.k0, s.L, s.T);
  if (!classic.ok) {
    RulesDlg->ShowRules("No tuning rules for the present model.", {}, Qs(classic.box.Joined()));
    return;
  }
  std::vector<RuleProposal> rules;
  const std::optional<RuleProposal> own = WindowRule(*this, s, sep);
  if (own) rules.push_back(*own);
  rules.insert(rules.end(), classic.rules.begin(), classic.rules.end());
  const std::vector<RuleRow> rows = PredictRules(s.k0, s.L, s.T, rules, {s.h, s.N});

  auto num = [sep](double v) { return Qs(FigureText(v, sep)); };
  const QString heading =
      QString(
          "Model k0 = %1, L = %2 s, T = %3 s. Predicted with h = %4 s and N = %5: a unit step of the "
          "reference, then a unit step of the load, %6 s each; settling into ±2 %.")
          .arg(num(s.k0), num(s.L), num(s.T), num(s.h), num(s.N), num(rows.front().prediction.phase));
  QString note =
      "Double-click a row or select it and press \"Propose K, Ti, Td\": its settings go into the "
      "K, Ti and Td fields in red; SetPar applies them.";
  if (!own)
    note += " The window's own rule is left out: c_K, sig or a_l does not parse, or it gives no proposal.";
  RulesDlg->ShowRules(heading, rows, note);
}

void TForm1::ProposeRule(double K, double Ti, double Td) {
  for (auto [field, value] : {std::pair{KEdit, K}, {TiEdit, Ti}, {TdEdit, Td}}) {
    SetFieldText(field, Num(value));
    SetTextColour(field, Rgb(255, 0, 0));  // also when the text was already there
  }
}

void TForm1::ShowStepTestClick() {
  if (!StepTestDlg) {
    StepTestDlg = new StepTestDialog(
        [this](const QString& title, const QString& suffix) { return AskImageFileName(title, suffix); },
        [this](const QString& message) { ShowMessage(message); }, decimal_sep_, this);
  }
  StepTestDlg->ShowPicture(MakeStepTestPicture(*state_));
}

QString TForm1::AskImageFileName(const QString& title, const QString& suffix, const QString& base) {
  QFileDialog dialog(this, title);
  FitFileDialog(dialog);
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setFileMode(QFileDialog::AnyFile);
  dialog.setNameFilters({suffix.toUpper() + " image (*." + suffix + ")", "All (*)"});
  dialog.setDefaultSuffix(suffix);
  if (!image_name_.isEmpty()) dialog.selectFile(QFileInfo(image_name_).completeBaseName() + "." + suffix);
  if (!image_name_.isEmpty()) dialog.setDirectory(QFileInfo(image_name_).absolutePath());
  if (image_name_.isEmpty() && !base.isEmpty()) dialog.selectFile(base + "." + suffix);
  const LoopRelease waiting(*this);
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return QString();
  image_name_ = dialog.selectedFiles().first();
  return image_name_;
}
