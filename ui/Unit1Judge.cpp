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
#include "tuning/TableWarnings.h"
#include "tuning/TuningRule.h"
#include "ui/ChartWidget.h"
#include "ui/DialogPlace.h"
#include "ui/RulesDialog.h"
#include "ui/StepTestDialog.h"
#include "ui/StepTestPlot.h"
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
  ReportChartAction = ChartMenu->addAction("Chart figure for a report (white, twice the pixels)");
  ReportChartAction->setCheckable(true);
  // Not held: it holds the loop only to copy the state it predicts from.
  connect(CompareRulesAction, &QAction::triggered, this, [this] { CompareRulesClick(); });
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

namespace {

// The dialogs' sizes where the screen has room: the table and two panels of
// curves, and the step-test picture.
constexpr QSize kRulesDialogSize(1060, 860);
constexpr QSize kStepTestDialogSize(760, 540);

// What an open dialog shows depends on: a new value refills it.
std::vector<double> RulesKey(const TForm1& w, const ControllerState& s) {
  const QString factors = w.c_K_Edit->text() + '|' + w.sigEdit->text() + '|' + w.a_load_Edit->text() +
                          (w.auto_a_loadCheckBox->isChecked() ? "|auto" : "|");
  return {s.k0,
          s.L,
          s.T,
          s.h,
          s.N,
          double(s.Kc_appr_mode),
          s.a_d,
          s.e_d,
          s.f_aggr,
          double(s.st_running),
          double(s.st_n),
          s.lev1,
          s.lev2,
          s.c_h,
          double(qHash(factors))};
}

std::vector<double> StepKey(const ControllerState& s) {
  return {double(s.st_n), double(s.st_running), s.lev1, s.lev2, s.c_h, s.h, s.k0, s.L, s.T, s.step};
}

}  // namespace

void TForm1::CompareRulesClick() {
  if (!RulesDlg) {
    RulesDlg = new RulesDialog(ImageNameAsker("rules"), MessageTeller(), decimal_sep_, this);
    PlaceDialog(RulesDlg, this, kRulesDialogSize);
    connect(RulesDlg, &RulesDialog::RuleChosen, this, [this](const QString& name) {
      // A table filled for another model never proposes: refilled, the row
      // of the same rule proposes the present model's values, if it has one.
      FollowModelAfterHandler();
      for (const RuleRow& row : RulesDlg->Rows()) {
        if (QString::fromStdString(row.rule.name) == name) {
          const LoopHold hold(*this);
          ProposeRule(row.rule.K, row.rule.Ti, row.rule.Td);
          return;
        }
      }
    });
  }
  if (!judge_state_) judge_state_ = std::make_unique<ControllerState>();
  CopyFromLoop([this](const ControllerState& s) { *judge_state_ = s; });
  const ControllerState& s = *judge_state_;
  measured_.StartFrom({s.t - s.h, s.ref, s.y_f, s.u});
  FillRules(s);
  RulesDlg->show();
  RulesDlg->raise();
  RulesDlg->activateWindow();
}

void TForm1::FillRules(const ControllerState& s) {
  const char sep = decimal_sep_;
  rules_key_ = RulesKey(*this, s);
  if (s.st_running) {
    RulesDlg->SetRules(
        "A step test is recording.", {},
        "Nothing to propose until the test stops and gives a model: the rules then follow it.");
    return;
  }
  // The box's model or nothing: a record that the levels now in force
  // cannot analyse leaves the model of an earlier analysis in the state, but
  // the box shows the refusal, and so do the rules.
  // An identified model in use stands on its own record.
  const bool identified = HoldsIdentifiedModel(s);
  // The predictions run the record's fit only for the model the record gave.
  bool from_record = false;
  if (s.st_n > 0 && !identified) {
    const StepModel m = MakeStepTestPicture(s).model;
    if (!m.ok) {
      RulesDlg->SetRules("No tuning rules: the step test gives no model.", {}, Qs(m.box.Joined()));
      return;
    }
    from_record = m.k0 == s.k0 && m.L == s.L && m.T == s.T;
  }
  const RuleSet classic = ClassicRules(s.k0, s.L, s.T);
  if (!classic.ok) {
    RulesDlg->SetRules("No tuning rules for the present model.", {}, Qs(classic.box.Joined()));
    return;
  }
  std::vector<RuleProposal> rules;
  const std::optional<RuleProposal> own = WindowRule(*this, s, sep);
  if (own) rules.push_back(*own);
  rules.insert(rules.end(), classic.rules.begin(), classic.rules.end());
  const std::string left_out =
      identified && identified_->integrating ? LeaveOutSelfRegulatingRules(rules) : "";
  const PredictionSetup setup{s.h, s.N, s.c_h};
  const PredictionModel model =
      from_record ? StepTestPredictionModel(s, s.c_h) : BoxPredictionModel(s.k0, s.L, s.T, setup);
  std::vector<RuleRow> rows = PredictRules(model, rules, setup);
  // An identified model's record warnings stand in the identification dialog;
  // the step-test record's own say nothing about it.
  std::vector<std::string> warnings =
      identified ? SamplingWarnings(setup, s.L, s.T, sep) : StepModelWarnings(s, rows, sep);
  if (identified)
    for (std::string& w : FragileRowWarnings(rows, sep)) warnings.push_back(std::move(w));
  if (!left_out.empty()) warnings.insert(warnings.begin(), left_out);

  auto num = [sep](double v) { return Qs(FigureText(v, sep)); };
  // k0 with the step-test box's digits, so that both name one model.
  const QString source = identified ? identified_->source : QString("from the step test");
  QString heading =
      QString(
          "Model k0 = %1, L = %2 s, T = %3 s (%4). Predicted for a unit step of the reference and, "
          "from rest, a unit step of the load, %5 s each; settling into ±2 %. ")
          .arg(Qs(FormatGeneral(s.k0, kBoxGainDigits, sep)), num(s.L), num(s.T), source,
               num(rows.front().prediction.phase)) +
      Qs(PredictionAssumptions(model, setup, sep));
  for (const std::string& w : warnings) heading += " Warning: " + Qs(w) + ".";
  QString note =
      "Double-click a row or select it and press \"Propose K, Ti, Td\": its settings go into the "
      "K, Ti and Td fields in red; SetPar applies them. Select several rows to compare their curves.";
  if (!own)
    note += " The window's own rule is left out: c_K, sig or a_l does not parse, or it gives no proposal.";
  RulesDlg->SetRules(heading, std::move(rows), note);
}

void TForm1::FollowModel(const ControllerState& s, const std::vector<TickSample>& samples) {
  KeepIdentifyTicks(samples);
  if (RulesDlg && RulesDlg->isVisible() && RulesKey(*this, s) != rules_key_) FillRules(s);
  FollowMeasured(s, samples);
  if (!StepTestDlg || !StepTestDlg->isVisible()) return;
  std::vector<double> key = StepKey(s);
  if (key == step_key_) return;
  // While recording, only the record's length changes each tick.
  const bool growing = s.st_running && step_key_.size() == key.size() &&
                       std::equal(key.begin() + 1, key.end(), step_key_.begin() + 1);
  if (growing && step_refreshed_.isValid() && step_refreshed_.elapsed() < judge_refresh_ms_) return;
  step_key_ = std::move(key);
  step_refreshed_.start();
  StepTestDlg->SetPicture(MakeStepTestPicture(s));
}

namespace {
// The key of the picture last chosen of any kind (kinds are named, never empty).
const QString kLastPicture;
}  // namespace

AskImageName TForm1::ImageNameAsker(const QString& base) {
  return [this, base](const QString& title, const QString& suffix) {
    return AskImageFileName(title, suffix, base);
  };
}

TellMessage TForm1::MessageTeller() {
  return [this](const QString& message) { ShowMessage(message); };
}

void TForm1::FollowModelAfterHandler() {
  // The rules dialog also follows the rule in force while it is hidden.
  if (!RulesDlg && !(StepTestDlg && StepTestDlg->isVisible())) return;
  if (!judge_state_) judge_state_ = std::make_unique<ControllerState>();
  CopyFromLoop([this](const ControllerState& s) { *judge_state_ = s; });
  FollowModel(*judge_state_);
}

void TForm1::FollowMeasured(const ControllerState& s, const std::vector<TickSample>& samples) {
  if (!RulesDlg) return;
  std::vector<RuleProposal> rules;
  for (const RuleRow& row : RulesDlg->Rows()) rules.push_back(row.rule);
  const std::optional<size_t> in_force = RuleInForce(rules, s.K, s.Ti, s.Td);
  const QString name = in_force ? QString::fromStdString(rules[*in_force].name) : QString();
  const double phase = RulesDlg->Rows().empty() ? 0 : RulesDlg->Rows().front().prediction.phase;
  measured_.SetRule(name.toStdString(), phase);
  for (const TickSample& t : samples) measured_.Add(t);
  const bool rule_changed = name != in_force_;
  if (!rule_changed && !measured_.Changed() && measured_shown_.isValid()) return;
  // A growing record is shown a few times a second, its end at once.
  if (!rule_changed && measured_shown_.isValid() && measured_shown_.elapsed() < judge_refresh_ms_ &&
      !measured_.Complete())
    return;
  in_force_ = name;
  measured_shown_.start();
  RulesDlg->SetMeasured(name, measured_.Comparison());
}

void TForm1::ProposeRule(double K, double Ti, double Td) {
  for (auto [field, value] : {std::pair{KEdit, K}, {TiEdit, Ti}, {TdEdit, Td}}) {
    SetFieldText(field, Num(value));
    SetTextColour(field, Rgb(255, 0, 0));  // also when the text was already there
  }
}

void TForm1::ShowStepTestClick() {
  if (!StepTestDlg) {
    StepTestDlg = new StepTestDialog(ImageNameAsker("steptest"), MessageTeller(), decimal_sep_, this);
    PlaceDialog(StepTestDlg, this, kStepTestDialogSize);
  }
  step_key_ = StepKey(*state_);
  step_refreshed_.start();
  StepTestDlg->ShowPicture(MakeStepTestPicture(*state_));
}

QString TForm1::AskImageFileName(const QString& title, const QString& suffix, const QString& base) {
  QFileDialog dialog(this, title);
  FitFileDialog(dialog);
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setFileMode(QFileDialog::AnyFile);
  dialog.setNameFilters({suffix.toUpper() + " image (*." + suffix + ")", "All (*)"});
  dialog.setDefaultSuffix(suffix);
  // Another kind of figure gets its own name, in the folder last chosen.
  const QString last = image_names_.value(base);
  const QString folder = image_names_.value(kLastPicture);
  if (!folder.isEmpty()) dialog.setDirectory(QFileInfo(folder).absolutePath());
  if (!last.isEmpty()) {
    dialog.selectFile(QFileInfo(last).completeBaseName() + "." + suffix);
  } else if (!base.isEmpty()) {
    dialog.selectFile(base + "." + suffix);
  }
  const LoopRelease waiting(*this);
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return QString();
  const QString chosen = dialog.selectedFiles().first();
  image_names_[base] = chosen;
  image_names_[kLastPicture] = chosen;
  return chosen;
}
