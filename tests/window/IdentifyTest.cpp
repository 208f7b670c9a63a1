// Identification in the window: "Identify…" in the step-test box's pop-up,
// a fit of the step-test record and of the loop's last seconds against the
// simulated process's settings, the plot drawn and saved, and "Use this
// model" changing the rules dialog's rows while the box keeps its lines.
#include <gtest/gtest.h>

#include <QImage>
#include <QSvgRenderer>
#include <QTemporaryDir>
#include <cmath>

#include "WindowFixture.h"
#include "engine/SettingRules.h"
#include "ui/IdentifyDialog.h"
#include "ui/IdentifyPlot.h"
#include "ui/RulesDialog.h"
#include "ui/StepTestPlot.h"

using namespace pidlab;

namespace {

struct IdentifyWindow {
  std::unique_ptr<TestForm> form;
  IdentifyWindow() {
    form = std::make_unique<TestForm>(std::make_unique<FakeBoard>(), VariantForBoard("VM110"));
    form->Timer1->HoldSchedule(true);
    form->Timer2->stop();
    form->PID_Bar->stop();
    form->show();
    form->SimuBox->setChecked(true);
  }
  TestForm* operator->() { return form.get(); }
  ControllerState& s() { return form->State(); }
  void Ticks(int n) {
    for (int i = 0; i < n; ++i) form->Timer1Timer();
  }
  IdentifyDialog* Open() {
    form->IdentifyAction->trigger();
    return form->IdentifyDlg;
  }
};

QString RowK(RulesDialog* d, const QString& rule) {
  for (int r = 0; r < d->Table->rowCount(); ++r)
    if (d->Table->item(r, 0)->text() == rule) return d->Table->item(r, 1)->text();
  return {};
}

}  // namespace

TEST(IdentifyWindow, StepTestRecordFitsTheSimulatedProcessAndIsDrawn) {
  IdentifyWindow w;
  w.Ticks(300);
  QTest::mouseClick(w->StartTestButton, Qt::LeftButton);
  w.Ticks(400);
  QTest::mouseClick(w->StopTestButton, Qt::LeftButton);
  ASSERT_TRUE(w->messages.empty());

  EXPECT_EQ(w->IdentifyAction->text(), "Identify…");
  IdentifyDialog* d = w.Open();
  ASSERT_NE(d, nullptr);
  EXPECT_TRUE(d->isVisible());
  EXPECT_FALSE(d->isModal());
  EXPECT_FALSE(d->UseButton->isEnabled());
  d->SourceBox->setCurrentIndex(int(IdentifySource::StepTest));
  d->ModelBox->setCurrentIndex(2);  // SOPDT: the window's process has two lags
  QTest::mouseClick(d->FitButton, Qt::LeftButton);
  ASSERT_TRUE(d->Result().has_value()) << d->Text->toPlainText().toStdString();
  const IdentifiedModel& m = d->Result()->model;
  EXPECT_NEAR(m.k.value, w.s().km, 0.03 * std::fabs(w.s().km));
  EXPECT_NEAR(m.T1.value + m.T2.value, w.s().T1 + w.s().T2, 0.05 * (w.s().T1 + w.s().T2));
  EXPECT_NEAR(m.tau.value, w.s().tau, w.s().h / 2);
  EXPECT_TRUE(d->Text->toPlainText().contains("model: SOPDT")) << d->Text->toPlainText().toStdString();
  EXPECT_TRUE(d->UseButton->isEnabled());

  // Measured and model y on top, the residual below, on the screen and in files.
  const QImage shown = d->Plot->grab().toImage();
  // A close fit draws the model's y over most of the measured one, so fewer
  // of the measured pixels stay in view than of the model's.
  EXPECT_GT(CountColour(shown, kPlotMeasured), 50);
  EXPECT_GT(CountColour(shown, kPlotModel), 100);
  QTemporaryDir dir;
  const QString png = dir.filePath("fit.png"), svg = dir.filePath("fit.svg");
  ASSERT_TRUE(d->SavePlotPng(png));
  ASSERT_TRUE(d->SavePlotSvg(svg));
  EXPECT_GT(CountColour(QImage(png), kPlotModel), 100);
  EXPECT_TRUE(QSvgRenderer(svg).isValid());

  // The loop runs on while the dialog is open.
  const double t = w.s().t;
  w.Ticks(5);
  EXPECT_NEAR(w.s().t, t + 5 * w.s().h, 1e-9);
}

// The loop's last seconds under PI with the automatic square-wave reference
// (the direct method: u and y as measured), then "Use this model": the rules
// dialog's rows and heading follow, the step-test box keeps its lines.
TEST(IdentifyWindow, LoopSecondsThenUseThisModelChangesTheRules) {
  IdentifyWindow w;
  SetKm(w.s(), 1.5);
  SetT1(w.s(), 3);
  SetT2(w.s(), 0.001);
  SetTau(w.s(), 0.8);
  SetTd(w.s(), 0);
  SetK(w.s(), 0.8);
  SetTi(w.s(), 3);
  // A step test first, so that the rules have the box's model to start from.
  w.Ticks(300);
  QTest::mouseClick(w->StartTestButton, Qt::LeftButton);
  w.Ticks(400);
  QTest::mouseClick(w->StopTestButton, Qt::LeftButton);
  ASSERT_TRUE(w->messages.empty());
  const QString box = w->Memo1->toPlainText();

  SetManual(w.s(), false);
  SetAutoRef(w.s(), true, 1, 2, 30);
  // About five periods of 30 s: the last 104 s begin wherever they fall,
  // the loop not at rest.
  w.Ticks(1520);

  w->CompareRulesAction->trigger();
  RulesDialog* rules = w->RulesDlg;
  ASSERT_NE(rules, nullptr);
  const QString lambda_before = RowK(rules, "lambda PI");
  ASSERT_FALSE(lambda_before.isEmpty());
  EXPECT_TRUE(rules->Heading->text().contains("(from the step test)"))
      << rules->Heading->text().toStdString();

  IdentifyDialog* d = w.Open();
  d->SourceBox->setCurrentIndex(int(IdentifySource::LoopSeconds));
  d->SecondsEdit->setText("104");
  d->ModelBox->setCurrentIndex(1);  // FOPDT
  QTest::mouseClick(d->FitButton, Qt::LeftButton);
  ASSERT_TRUE(d->Result().has_value()) << d->Text->toPlainText().toStdString();
  const IdentifiedModel& m = d->Result()->model;
  EXPECT_NEAR(m.k.value, 1.5, 0.03 * 1.5);
  EXPECT_NEAR(m.T1.value, 3, 0.03 * 3);
  EXPECT_NEAR(m.tau.value, 0.8, w.s().h / 2);

  QTest::mouseClick(d->UseButton, Qt::LeftButton);
  const RuleModel used = d->ModelForRules();
  EXPECT_DOUBLE_EQ(w.s().k0, used.k0);
  EXPECT_DOUBLE_EQ(w.s().L, used.L);
  EXPECT_DOUBLE_EQ(w.s().T, used.T);
  EXPECT_NEAR(used.L, m.tau.value + w.s().h + w.s().c_h * w.s().h, 1e-12);
  EXPECT_NE(RowK(rules, "lambda PI"), lambda_before);
  EXPECT_TRUE(rules->Heading->text().contains("identified FOPDT from the loop's last 104 s"))
      << rules->Heading->text().toStdString();
  EXPECT_EQ(w->Memo1->toPlainText(), box);
}

TEST(IdentifyWindow, NothingToFitSaysWhy) {
  IdentifyWindow w;
  IdentifyDialog* d = w.Open();
  d->SourceBox->setCurrentIndex(int(IdentifySource::StepTest));
  QTest::mouseClick(d->FitButton, Qt::LeftButton);
  EXPECT_FALSE(d->Result().has_value());
  EXPECT_TRUE(d->Text->toPlainText().startsWith("No model: no step test"))
      << d->Text->toPlainText().toStdString();
  EXPECT_FALSE(d->UseButton->isEnabled());
  d->SourceBox->setCurrentIndex(int(IdentifySource::DataLogFile));
  w->file_answers.push_back("/nonexistent/log.txt");
  QTest::mouseClick(d->ChooseButton, Qt::LeftButton);
  EXPECT_EQ(d->FileEdit->text(), "/nonexistent/log.txt");
  QTest::mouseClick(d->FitButton, Qt::LeftButton);
  EXPECT_TRUE(d->Text->toPlainText().contains("log.txt: The file could not be opened"))
      << d->Text->toPlainText().toStdString();
}
