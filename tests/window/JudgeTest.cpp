// Judging a tuning in the window: the tuning rules beside their predicted
// responses, the step-test picture and the chart as images.
#include <gtest/gtest.h>

#include <QHeaderView>
#include <QImage>
#include <QSvgRenderer>
#include <QTemporaryDir>
#include <cmath>
#include <deque>

#include "WindowFixture.h"
#include "engine/NumberText.h"
#include "tuning/RuleTable.h"
#include "ui/ChartFigure.h"
#include "ui/RulesDialog.h"
#include "ui/RulesPlot.h"
#include "ui/StepTestDialog.h"
#include "ui/StripChart.h"

using namespace pidlab;

namespace {

// The window with its picture dialog stubbed as the file dialogs are.
class JudgeForm : public TestForm {
 public:
  JudgeForm(std::unique_ptr<pidlab::Board> board, const ProgramVariant& v) : TestForm(std::move(board), v) {
    judge_refresh_ms_ = 0;  // every change shown at once
  }
  std::deque<QString> image_answers;  // empty: a cancel
  std::vector<QString> image_suffixes;
  std::vector<QString> image_bases;
  QString AskImageFileName(const QString&, const QString& suffix, const QString& base = QString()) override {
    image_bases.push_back(base);
    image_suffixes.push_back(suffix);
    if (image_answers.empty()) return QString();
    QString name = image_answers.front();
    image_answers.pop_front();
    return name;
  }
};

struct JudgeWindow {
  std::unique_ptr<JudgeForm> form;
  explicit JudgeWindow(char sep = '.') {
    ProgramVariant v = VariantForBoard("VM110");
    v.decimal_sep = sep;
    form = std::make_unique<JudgeForm>(std::make_unique<FakeBoard>(), v);
    form->Timer1->HoldSchedule(true);
    form->Timer2->stop();
    form->PID_Bar->stop();
    form->show();
  }
  JudgeForm* operator->() { return form.get(); }
  ControllerState& s() { return form->State(); }
  void Ticks(int n) {
    for (int i = 0; i < n; ++i) form->Timer1Timer();
  }
  // The end-to-end step test: simulated process settled, a step of 1, 400 ticks, stop.
  void StepTest() {
    form->SimuBox->setChecked(true);
    Ticks(300);
    QTest::mouseClick(form->StartTestButton, Qt::LeftButton);
    Ticks(400);
    QTest::mouseClick(form->StopTestButton, Qt::LeftButton);
    ASSERT_TRUE(form->messages.empty());
    ASSERT_GT(s().k0, 0);
  }
  // The end-to-end step test, then "Compare tuning rules…".
  RulesDialog* StepTestAndRules() {
    StepTest();
    form->CompareRulesAction->trigger();
    return form->RulesDlg;
  }
};

int ColumnOf(QTableWidget* t, const QString& name) {
  for (int c = 0; c < t->columnCount(); ++c) {
    if (t->horizontalHeaderItem(c)->text() == name) return c;
  }
  return -1;
}

int RowOf(QTableWidget* t, const QString& rule) {
  for (int r = 0; r < t->rowCount(); ++r) {
    if (t->item(r, 0)->text() == rule) return r;
  }
  return -1;
}

TEST(JudgeRules, CompareOpensTheTableAndAChosenRowIsProposedNotApplied) {
  JudgeWindow w;
  w.StepTest();
  const QString proposed_K = w->KEdit->text();

  // The step-test box offers the three dialogs; the chart its picture.
  ASSERT_EQ(w->Memo1->contextMenuPolicy(), Qt::CustomContextMenu);
  EXPECT_EQ(w->CompareRulesAction->text(), "Compare tuning rules…");
  EXPECT_EQ(w->ShowStepTestAction->text(), "Show step test…");
  EXPECT_EQ(w->SaveChartAction->text(), "Save chart as PNG…");
  EXPECT_EQ(w->RelayAction->text(), "Relay experiment…");
  EXPECT_EQ(w->IdentifyAction->text(), "Identify…");
  EXPECT_EQ(w->StepBoxMenu->actions().size(), 4);

  w->CompareRulesAction->trigger();
  RulesDialog* d = w->RulesDlg;
  ASSERT_NE(d, nullptr);
  EXPECT_TRUE(d->isVisible());
  EXPECT_FALSE(d->isModal());
  QTableWidget* t = d->Table;
  ASSERT_EQ(t->rowCount(), 8);  // the window's rule and seven classic ones
  EXPECT_EQ(t->item(0, 0)->text(), kWindowRuleName);
  EXPECT_EQ(t->item(0, 1)->text(),
            QString::fromStdString(FormatGeneral(std::stod(proposed_K.toStdString()), 4, '.')));
  EXPECT_TRUE(d->Heading->text().startsWith("Model k0 = ")) << d->Heading->text().toStdString();
  // The model the predictions run: the record's fit, the simulated process's
  // two lags. On it every row has Ms below 2, so no warning (the box's one lag
  // with its longer dead time put Ziegler-Nichols and two more above 2).
  EXPECT_TRUE(d->Heading->text().contains(
      "Predicted on the least-squares SOPDT fit of the step-test record, k = 1, T1 = 2 s, T2 = 1 s"))
      << d->Heading->text().toStdString();
  EXPECT_FALSE(d->Heading->text().contains("Warning:")) << d->Heading->text().toStdString();

  // The loop runs on while the dialog is open.
  const double t_before = w.s().t;
  w.Ticks(10);
  EXPECT_NEAR(w.s().t, t_before + 10 * w.s().h, 1e-9);
  EXPECT_TRUE(d->isVisible());

  // Sorting by overshoot puts the smallest first, "unstable" and the like last.
  const int over = ColumnOf(t, "overshoot [%]");
  ASSERT_GE(over, 0);
  t->horizontalHeader()->setSortIndicator(over, Qt::AscendingOrder);
  t->sortItems(over, Qt::AscendingOrder);
  for (int r = 1; r < t->rowCount(); ++r) {
    const Parsed<double> a = ParseReal(t->item(r - 1, over)->text().toStdString(), '.');
    const Parsed<double> b = ParseReal(t->item(r, over)->text().toStdString(), '.');
    if (a && b) {
      EXPECT_LE(*a.value, *b.value);
    }
    if (!a) {
      EXPECT_FALSE(b) << "a word sorts after the numbers";
    }
  }

  // Choosing AMIGO: its K, Ti and Td in red, the controller unchanged.
  const RuleSet classic = ClassicRules(w.s().k0, w.s().L, w.s().T);
  const RuleProposal amigo = classic.rules[4];
  ASSERT_EQ(amigo.name, "AMIGO");
  const int row = RowOf(t, "AMIGO");
  ASSERT_GE(row, 0);
  const QPoint cell = t->visualItemRect(t->item(row, 2)).center();
  QTest::mouseClick(t->viewport(), Qt::LeftButton, {}, cell);
  QTest::mouseDClick(t->viewport(), Qt::LeftButton, {}, cell);
  EXPECT_EQ(w->KEdit->text(), w->Num(amigo.K));
  EXPECT_EQ(w->TiEdit->text(), w->Num(amigo.Ti));
  EXPECT_EQ(w->TdEdit->text(), w->Num(amigo.Td));
  for (QLineEdit* f : {w->KEdit, w->TiEdit, w->TdEdit}) EXPECT_EQ(Text(f), kRed);
  EXPECT_EQ(w.s().K, 2);
  EXPECT_EQ(w.s().Ti, 2);
  // Selecting a row and pressing the button does the same.
  const int simc = RowOf(t, "SIMC PI");
  QTest::mouseClick(t->viewport(), Qt::LeftButton, {}, t->visualItemRect(t->item(simc, 0)).center());
  QTest::mouseClick(d->ProposeButton, Qt::LeftButton);
  EXPECT_EQ(w->KEdit->text(), w->Num(classic.rules[5].K));
  EXPECT_EQ(w->TdEdit->text(), "0");
  d->Choose(RowOf(t, "AMIGO"));
  // SetPar applies the chosen rule.
  QTest::mouseClick(w->SetParamButton, Qt::LeftButton);
  EXPECT_NEAR(w.s().K, amigo.K, 1e-13 * amigo.K);  // through the 15-digit field text
  EXPECT_NEAR(w.s().Td, amigo.Td, 1e-13 * amigo.Td);

  // The table as the operator sees it: the rules' names are drawn.
  const QImage shot = d->grab().toImage();
  EXPECT_GT(CountColour(shot, Qt::black, 60), 500) << "text drawn";
  d->close();
}

TEST(JudgeRules, DecimalCommaAndNoModel) {
  JudgeWindow none(',');
  none->CompareRulesAction->trigger();
  ASSERT_NE(none->RulesDlg, nullptr);
  EXPECT_EQ(none->RulesDlg->Table->rowCount(), 0);
  EXPECT_EQ(none->RulesDlg->Note->text(), "No model yet: do a steptest first!");

  JudgeWindow w(',');
  w.StepTest();
  w->CompareRulesAction->trigger();
  QTableWidget* t = w->RulesDlg->Table;
  ASSERT_EQ(t->rowCount(), 8);
  const int zn = RowOf(t, "Ziegler-Nichols");
  EXPECT_TRUE(t->item(zn, 1)->text().contains(',')) << t->item(zn, 1)->text().toStdString();
  EXPECT_FALSE(t->item(zn, 1)->text().contains('.'));
  w->RulesDlg->Choose(zn);
  EXPECT_TRUE(w->KEdit->text().contains(','));
  EXPECT_EQ(Text(w->KEdit), kRed);
}

TEST(JudgeStepTest, ThePictureShowsTheRecordAndTheModelAndSavesAsPngAndSvg) {
  JudgeWindow w;
  w.StepTest();
  w->ShowStepTestAction->trigger();
  StepTestDialog* d = w->StepTestDlg;
  ASSERT_NE(d, nullptr);
  EXPECT_TRUE(d->isVisible());
  EXPECT_FALSE(d->isModal());
  EXPECT_TRUE(d->Plot->Picture().model.ok);
  EXPECT_EQ(d->Plot->Picture().record.size(), 401u);

  // What the operator sees: the measured curve, the model over it and u.
  const QImage shot = d->Plot->grab().toImage();
  EXPECT_GT(CountColour(shot, kPlotMeasured), 200);
  EXPECT_GT(CountColour(shot, kPlotModel), 100);
  EXPECT_GT(CountColour(shot, kPlotControl), 200);

  QTemporaryDir dir;
  const QString png = dir.filePath("st.png"), svg = dir.filePath("st.svg");
  w->image_answers = {png, svg, QString()};
  QTest::mouseClick(d->SavePngButton, Qt::LeftButton);
  QTest::mouseClick(d->SaveSvgButton, Qt::LeftButton);
  QTest::mouseClick(d->SavePngButton, Qt::LeftButton);  // cancelled: nothing happens
  EXPECT_EQ(w->image_suffixes, (std::vector<QString>{"png", "svg", "png"}));
  EXPECT_TRUE(w->messages.empty());

  QImage loaded;
  ASSERT_TRUE(loaded.load(png, "PNG"));
  EXPECT_EQ(loaded.size(), d->Plot->size());
  EXPECT_GT(CountColour(loaded, kPlotModel), 100);
  QSvgRenderer renderer(svg);
  ASSERT_TRUE(renderer.isValid());
  EXPECT_EQ(renderer.viewBox(), QRect(QPoint(0, 0), d->Plot->size()));
  QImage from_svg(d->Plot->size(), QImage::Format_RGB32);
  from_svg.fill(Qt::white);
  {
    QPainter p(&from_svg);
    renderer.render(&p);
  }
  EXPECT_GT(CountColour(from_svg, kPlotMeasured), 200);

  // A file that cannot be written says so.
  w->image_answers = {dir.filePath("no/such/dir/st.png")};
  QTest::mouseClick(d->SavePngButton, Qt::LeftButton);
  ASSERT_EQ(w->messages.size(), 1u);
  EXPECT_EQ(w->messages[0], "The picture could not be saved");
}

TEST(JudgeStepTest, WithoutARecordThePictureSaysSo) {
  JudgeWindow w;
  w->ShowStepTestAction->trigger();
  ASSERT_NE(w->StepTestDlg, nullptr);
  EXPECT_TRUE(w->StepTestDlg->Plot->Picture().record.empty());
  const QImage shot = w->StepTestDlg->Plot->grab().toImage();
  EXPECT_EQ(CountColour(shot, kPlotMeasured), 0);
  EXPECT_GT(CountColour(shot, Qt::black, 60), 50);  // the sentence
}

// "Save chart as PNG…" and "…SVG" write a figure: the sweep's pixels framed by
// scales, the legend names the traces shown as the window names them, and
// the title gives the parameters in force.
TEST(JudgeChart, SaveChartWritesAFigure) {
  JudgeWindow w;
  w->SimuBox->setChecked(true);
  QTest::mouseClick(w->PlotX_label, Qt::LeftButton);
  w.Ticks(200);
  QTemporaryDir dir;
  const QString png = dir.filePath("chart.png");
  w->image_answers = {QString(), png};
  w->SaveChartAction->trigger();  // cancelled
  EXPECT_FALSE(QFile::exists(png));
  EXPECT_EQ(w->image_bases.back(), "chart");
  w->SaveChartAction->trigger();
  QImage loaded;
  ASSERT_TRUE(loaded.load(png, "PNG"));
  const QImage chart = w->Chart().Image().convertToFormat(QImage::Format_RGB32);
  loaded = loaded.convertToFormat(QImage::Format_RGB32);
  ASSERT_EQ(loaded.size(), chart.size() + QSize(kFigureLeft + kFigureRight, kFigureTop + kFigureBottom));
  // 200 ticks at 3 px/s: the pen near column 60; the sweep up to it as drawn.
  const int pen = w->Chart().Pen();
  ASSERT_GE(pen, 59);
  ASSERT_LE(pen, 60);
  EXPECT_EQ(loaded.copy(kFigureLeft, kFigureTop, pen + 1, chart.height()),
            chart.copy(0, 0, pen + 1, chart.height()));
  EXPECT_TRUE(w->messages.empty());

  const QString svg = dir.filePath("chart.svg");
  w->image_answers = {svg};
  w->SaveChartSvgAction->trigger();
  EXPECT_EQ(w->image_suffixes.back(), "svg");
  QFile file(svg);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const QString text = QString::fromUtf8(file.readAll());
  for (const char* part :
       {">y<", ">u<", ">x<", ">ref<", "K = 2, Ti = 2 s, Td = 0.5 s, h = 0.1 s; process km = 1"})
    EXPECT_TRUE(text.contains(part)) << part;

  w->image_answers = {dir.filePath("no/such/dir/chart.png")};
  w->SaveChartAction->trigger();
  EXPECT_EQ(w->messages, std::vector<QString>{"The picture could not be saved"});
}

// A step-test file of the model k0 e^(-L s) / (1 + T s), as Save ST writes
// it: u steps from 0.1 to 1.1 V at its first sample.
QString WriteStepTestFile(const QTemporaryDir& dir, double k0, double L, double T) {
  const QString path = dir.filePath("model.txt");
  QFile f(path);
  EXPECT_TRUE(f.open(QIODevice::WriteOnly));
  f.write("0 0.1 0.1 \n");
  for (int i = 0; i <= 400; ++i) {
    const double t = 0.1 * i;
    const double y = 0.1 + (t > L ? k0 * (1 - std::exp(-(t - L) / T)) : 0);
    f.write((FormatGeneral(t, 10, '.') + " " + FormatGeneral(y, 12, '.') + " 1.1 \n").c_str());
  }
  return path;
}

TEST(JudgeFollow, TheRulesFollowTheModelAndNeverProposeAnother) {
  JudgeWindow w;
  RulesDialog* d = w.StepTestAndRules();
  QTableWidget* t = d->Table;
  ASSERT_EQ(t->rowCount(), 8);

  // Load ST of another process while the dialog is open: the table, its
  // heading and what a row proposes are the new model's.
  QTemporaryDir dir;
  w->file_answers = {WriteStepTestFile(dir, 2, 1, 5)};
  QTest::mouseClick(w->LoadStepTestButton, Qt::LeftButton);
  ASSERT_TRUE(w->messages.empty());
  ASSERT_NEAR(w.s().k0, 2, 0.02);
  EXPECT_TRUE(d->isVisible());
  EXPECT_TRUE(d->Heading->text().startsWith("Model k0 = 2, L = ")) << d->Heading->text().toStdString();
  // k0 as the step-test box writes it.
  EXPECT_TRUE(w->Memo1->toPlainText().contains("k0=2\n") || w->Memo1->toPlainText().startsWith("k0=2"))
      << w->Memo1->toPlainText().toStdString();
  const RuleSet loaded = ClassicRules(w.s().k0, w.s().L, w.s().T);
  const RuleProposal amigo = loaded.rules[4];
  d->Choose(RowOf(t, "AMIGO"));
  EXPECT_EQ(w->KEdit->text(), w->Num(amigo.K));
  EXPECT_EQ(w->TiEdit->text(), w->Num(amigo.Ti));

  // Levels that give no model: the box refuses, and so does the table,
  // though the state keeps the earlier analysis' model.
  w->lev1Edit->setText("0.5");
  w->lev2Edit->setText("0.5");
  QTest::mouseClick(w->StopTestButton, Qt::LeftButton);
  EXPECT_EQ(t->rowCount(), 0);
  EXPECT_EQ(d->Heading->text(), "No tuning rules: the step test gives no model.");
  EXPECT_FALSE(d->Note->text().isEmpty());
  w->lev1Edit->setText("0.3");
  w->lev2Edit->setText("0.8");
  QTest::mouseClick(w->StopTestButton, Qt::LeftButton);
  ASSERT_EQ(t->rowCount(), 8);

  // Even a table the window had no chance to refill proposes the model in
  // force, never the one it was filled for.
  w.s().k0 *= 2;
  d->Choose(RowOf(t, "AMIGO"));
  const RuleProposal doubled = ClassicRules(w.s().k0, w.s().L, w.s().T).rules[4];
  EXPECT_EQ(w->KEdit->text(), w->Num(doubled.K));
  EXPECT_NEAR(doubled.K, amigo.K / 2, 1e-12);
}

TEST(JudgeFollow, DuringATestThePictureGrowsAndTheRulesWaitForTheModel) {
  JudgeWindow w;
  w->SimuBox->setChecked(true);
  w.Ticks(300);
  w->ShowStepTestAction->trigger();
  w->CompareRulesAction->trigger();
  StepTestDialog* picture = w->StepTestDlg;
  RulesDialog* rules = w->RulesDlg;
  EXPECT_EQ(rules->Table->rowCount(), 0);

  QTest::mouseClick(w->StartTestButton, Qt::LeftButton);
  w.Ticks(50);
  EXPECT_TRUE(picture->Plot->Picture().recording);
  EXPECT_EQ(picture->Plot->Picture().record.size(), 51u) << "the record as it grows";
  EXPECT_GT(CountColour(picture->Plot->grab().toImage(), kPlotMeasured), 50);
  EXPECT_EQ(rules->Table->rowCount(), 0);
  EXPECT_TRUE(rules->Note->text().startsWith("Nothing to propose until the test stops"));
  w.Ticks(350);
  EXPECT_EQ(picture->Plot->Picture().record.size(), 401u);

  QTest::mouseClick(w->StopTestButton, Qt::LeftButton);
  EXPECT_FALSE(picture->Plot->Picture().recording);
  EXPECT_TRUE(picture->Plot->Picture().model.ok);
  EXPECT_EQ(rules->Table->rowCount(), 8);
  EXPECT_TRUE(rules->isVisible());
}

TEST(JudgeFollow, PredictedCurvesThenTheMeasuredResponseBesideThem) {
  JudgeWindow w;
  RulesDialog* d = w.StepTestAndRules();
  QTableWidget* t = d->Table;
  // Nothing selected: every rule's curves.
  EXPECT_EQ(d->Plot->Data().curves.size(), 8u);
  const int zn = RowOf(t, "Ziegler-Nichols"), simc = RowOf(t, "SIMC PI");
  t->selectRow(zn);
  t->selectionModel()->select(t->model()->index(simc, 0),
                              QItemSelectionModel::Select | QItemSelectionModel::Rows);
  ASSERT_EQ(d->Plot->Data().curves.size(), 2u);
  const QImage two = d->Plot->grab().toImage();
  for (const RulesPlotCurve& c : d->Plot->Data().curves) {
    EXPECT_GT(CountColour(two, c.colour, 30), 200) << c.name.toStdString();
    // The reference response ends at the reference, the load's back at rest.
    EXPECT_NEAR(c.reference.y.back(), 1, 0.02) << c.name.toStdString();
    EXPECT_NEAR(c.load.y.back(), 0, 0.02) << c.name.toStdString();
  }

  // Apply SIMC PI and step the reference: the measured response, per unit,
  // comes beside its prediction.
  d->Choose(simc);
  QTest::mouseClick(w->SetParamButton, Qt::LeftButton);
  if (w->ManualBox->isChecked()) w->ManualBox->click();  // the step test left the loop open
  ASSERT_FALSE(w.s().Manual);
  w.Ticks(200);
  EXPECT_TRUE(d->Measured->text().startsWith("SIMC PI is in force")) << d->Measured->text().toStdString();
  const double ref = w.s().ref;
  w->refEdit->setText(w->Num(ref + 0.5));
  QTest::mouseClick(w->refButton, Qt::LeftButton);
  w.Ticks(20);
  EXPECT_TRUE(d->Measured->text().contains("(recording, ")) << d->Measured->text().toStdString();
  const RuleRow* row = nullptr;
  for (const RuleRow& r : d->Rows()) {
    if (r.rule.name == "SIMC PI") row = &r;
  }
  ASSERT_NE(row, nullptr);
  w.Ticks(static_cast<int>(row->prediction.phase / w.s().h) + 5);
  const QString text = d->Measured->text();
  EXPECT_TRUE(text.startsWith("Measured under SIMC PI: reference step ")) << text.toStdString();
  EXPECT_FALSE(text.contains("recording")) << text.toStdString();
  EXPECT_TRUE(text.contains("(predicted ")) << text.toStdString();
  ASSERT_TRUE(d->Plot->Data().measured);
  const MeasuredComparison& m = *d->Plot->Data().measured;
  EXPECT_TRUE(m.complete);
  EXPECT_NEAR(m.ref_after - m.ref_before, 0.5, 1e-9);
  // The simulated process is not the identified model, but close: per unit
  // step the loop's error integral is the prediction's within a factor.
  EXPECT_GT(m.iae_per_unit, 0.5 * row->prediction.reference.iae);
  EXPECT_LT(m.iae_per_unit, 2 * row->prediction.reference.iae);
  EXPECT_NEAR(m.y.back(), 1, 0.1);
  // Drawn in black over the curves.
  const QImage with = d->Plot->grab().toImage();
  EXPECT_GT(CountColour(with, kMeasuredColour, 30), CountColour(two, kMeasuredColour, 30) + 100);

  // The plot saved as PNG and SVG.
  QTemporaryDir dir;
  w->image_answers = {dir.filePath("rules.png"), dir.filePath("rules.svg")};
  QTest::mouseClick(d->SavePngButton, Qt::LeftButton);
  QTest::mouseClick(d->SaveSvgButton, Qt::LeftButton);
  EXPECT_TRUE(w->messages.empty());
  QImage png;
  ASSERT_TRUE(png.load(dir.filePath("rules.png"), "PNG"));
  EXPECT_GT(CountColour(png, RuleColour(0), 30) + CountColour(png, d->Plot->Data().curves[0].colour, 30),
            200);
  QSvgRenderer svg(dir.filePath("rules.svg"));
  EXPECT_TRUE(svg.isValid());

  // Another controller by hand: no rule in force, the comparison goes.
  w->KEdit->setText(w->Num(w.s().K * 1.5));
  QTest::mouseClick(w->SetParamButton, Qt::LeftButton);
  w.Ticks(1);
  EXPECT_FALSE(d->Plot->Data().measured);
  EXPECT_TRUE(d->Measured->text().startsWith("Measured against predicted: propose a row"));
}

}  // namespace
