// The relay experiment in the window: from the step-test box's pop-up on the
// simulated loop to Ku, Pu and a proposal in the fields, with the cycle on
// the chart; refused settings leave the loop as it was.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QListWidget>

#include "WindowFixture.h"
#include "engine/Relay.h"
#include "ui/RelayDialog.h"
#include "ui/RulesDialog.h"
#include "ui/StripChart.h"

using namespace pidlab;

namespace {

// Columns of the chart with at least `rows` pixels of a trace: where it runs
// vertically (the relay's switches; other traces may cross them).
int VerticalColumns(const QImage& image, QColor trace, int rows) {
  const QImage img = image.convertToFormat(QImage::Format_RGB32);
  int columns = 0;
  for (int x = 0; x < img.width(); ++x) {
    int n = 0;
    for (int y = 0; y < img.height(); ++y) n += img.pixelColor(x, y) == trace ? 1 : 0;
    if (n >= rows) ++columns;
  }
  return columns;
}

// Rows between the highest and the lowest pixel of a trace.
int RowSpan(const QImage& image, QColor trace) {
  const QImage img = image.convertToFormat(QImage::Format_RGB32);
  int top = img.height(), bottom = -1;
  for (int y = 0; y < img.height(); ++y) {
    for (int x = 0; x < img.width(); ++x) {
      if (img.pixelColor(x, y) != trace) continue;
      top = std::min(top, y);
      bottom = std::max(bottom, y);
    }
  }
  return bottom - top;
}

struct RelayWindow : Window {
  RelayWindow() {
    form->SimuBox->setChecked(true);
    Type(form->tauEdit, "1");
    Click(form->tauButton);
    Type(form->refEdit, "2");
    Click(form->refButton);
    Ticks(600);  // settled under PID control
  }
  RelayDialog* Open() {
    form->RelayAction->trigger();
    EXPECT_NE(form->RelayDlg, nullptr);
    return form->RelayDlg;
  }
  // Ticks while the relay runs, bringing its cycles to the dialog now and then.
  void RunRelay(int most) {
    for (int k = 0; k < most && s().relay.running; ++k) {
      Ticks(1);
      if (k % 50 == 0) form->RelayRefresh();
    }
    form->RelayRefresh();
  }
  QString ListLine(int i) { return form->VarBox->item(i)->text(); }
};

TEST(RelayWindow, RunShowsCyclesKuPuAndProposesARow) {
  RelayWindow w;
  RelayDialog* dlg = w.Open();
  ASSERT_TRUE(dlg->isVisible());
  EXPECT_EQ(dlg->dEdit->text(), "0.5");
  w.Click(w->tzeroButton);  // a clean chart for the cycle
  w.Click(dlg->StartButton);
  ASSERT_TRUE(w.s().relay.running);
  for (int k = 0; k < 3000 && w.s().relay.running; ++k) {
    w.Ticks(1);
    if (k % 50 == 0) w->RelayRefresh();
  }
  ASSERT_EQ(w.s().relay.end, RelayEnd::Converged);
  w->RelayRefresh();
  EXPECT_TRUE(w->messages.empty());
  EXPECT_TRUE(dlg->Cycles->toPlainText().startsWith("cycle 1: period "));
  // The describing function's raw values, named, then the model through the
  // measured point and its sampled loop's Ku and Pu, and where the static
  // gain came from.
  const QString result = dlg->Result->text();
  EXPECT_TRUE(result.startsWith("Describing function: Ku = ")) << result.toStdString();
  EXPECT_TRUE(result.contains("Model through the measured point: k0 = ")) << result.toStdString();
  EXPECT_TRUE(result.contains("; its sampled loop: Ku = ")) << result.toStdString();
  EXPECT_TRUE(result.contains("Warning: static gain")) << result.toStdString();
  EXPECT_TRUE(dlg->Status->text().contains("converged"));
  ASSERT_GE(dlg->Rules->Table->rowCount(), 4);

  // u jumps by 2 d = 1 V = 40 rows at every switch, about ten times in the
  // run, and y swings with it.
  const QColor u_colour(255, 119, 0), y_colour(0, 119, 255);
  EXPECT_GE(VerticalColumns(w->Chart().Image(), u_colour, 30), 4);
  EXPECT_GE(RowSpan(w->Chart().Image(), y_colour), 8);

  // A row goes into the fields in red, as from the table of tuning rules.
  const RuleProposal first = dlg->Rules->RuleAt(0);
  dlg->Rules->Choose(0);
  EXPECT_EQ(w->KEdit->text(), w->Num(first.K));
  EXPECT_EQ(w->TiEdit->text(), w->Num(first.Ti));
  EXPECT_EQ(Text(w->KEdit), kRed);

  // The loop is back under PID control, without a jump.
  const double u = w.s().u;
  w.Ticks(1);
  EXPECT_NEAR(w.s().u, u, 0.1);
  EXPECT_FALSE(w.s().Manual);
}

TEST(RelayWindow, RefusalAndStop) {
  RelayWindow w;
  w->ManualBox->setChecked(true);
  RelayDialog* dlg = w.Open();
  w.Type(dlg->dEdit, "0");
  w.Click(dlg->StartButton);
  ASSERT_EQ(w->messages.size(), 1u);
  EXPECT_TRUE(w->messages[0].contains("amplitude d"));
  EXPECT_FALSE(w.s().relay.running);
  EXPECT_TRUE(w->ManualBox->isChecked());  // nothing changed

  w.Type(dlg->dEdit, "abc");
  w.Click(dlg->StartButton);
  ASSERT_EQ(w->messages.size(), 2u);
  EXPECT_EQ(w->messages[1], "'abc' is not a valid floating point value");

  // From manual mode: the relay takes over around the manual value.
  w.Type(dlg->dEdit, "0.5");
  const double u_man = w.s().u_man;
  w.Click(dlg->StartButton);
  ASSERT_TRUE(w.s().relay.running);
  EXPECT_FALSE(w->ManualBox->isChecked());
  EXPECT_DOUBLE_EQ(w.s().relay.set.u0, u_man);
  w.Ticks(100);
  w.Click(dlg->StopButton);
  EXPECT_FALSE(w.s().relay.running);
  EXPECT_EQ(w.s().relay.end, RelayEnd::Stopped);
  QCoreApplication::processEvents();  // the result is worked out once the loop runs again
  EXPECT_TRUE(dlg->Status->text().contains("stopped"));
  EXPECT_TRUE(dlg->Result->text().startsWith("No result"));
}

// A relay is never left running unseen: the main window's list says it
// runs, and closing its dialog stops it.
TEST(RelayWindow, ClosingTheDialogStopsARunningRelay) {
  RelayWindow w;
  RelayDialog* dlg = w.Open();
  w.Click(dlg->StartButton);
  w.Ticks(50);
  EXPECT_EQ(w.ListLine(2).trimmed().left(9), "relay on:") << w.ListLine(2).toStdString();
  EXPECT_EQ(w.ListLine(8), "Saturation: - (relay)");
  ASSERT_TRUE(dlg->close());  // the window manager's close button
  EXPECT_FALSE(dlg->isVisible());
  EXPECT_FALSE(w.s().relay.running);
  EXPECT_EQ(w.s().relay.end, RelayEnd::Stopped);
  w.Ticks(1);
  EXPECT_TRUE(w.ListLine(2).trimmed().startsWith("u_reg = ")) << w.ListLine(2).toStdString();

  // Escape closes it too; an ended relay stays as it ended.
  w.Ticks(600);  // settled again under PID control, so that u0 holds y at the reference
  w.Open();
  w.Click(dlg->StartButton);
  w.RunRelay(3000);
  ASSERT_EQ(w.s().relay.end, RelayEnd::Converged);
  QTest::keyClick(dlg, Qt::Key_Escape);
  EXPECT_FALSE(dlg->isVisible());
  EXPECT_EQ(w.s().relay.end, RelayEnd::Converged);
}

// Levels that cannot carry y across the reference: the relay gives up after
// a few expected periods and says what to change, instead of running for
// its hour.
TEST(RelayWindow, NoSwitchEndsTheRelayWithTheReason) {
  RelayWindow w;
  RelayDialog* dlg = w.Open();
  w.Type(dlg->u0Edit, "0.5");  // u0 + d = 1 V holds y near 1 V, below the reference of 2 V
  w.Click(dlg->StartButton);
  w.RunRelay(36000);  // an hour at h = 0.1 s
  EXPECT_EQ(w.s().relay.end, RelayEnd::NoSwitch);
  EXPECT_LT(w.s().relay.elapsed, 120);
  EXPECT_TRUE(dlg->Status->text().contains("no switch")) << dlg->Status->text().toStdString();
  EXPECT_TRUE(dlg->Status->text().contains("u0")) << dlg->Status->text().toStdString();
}

// The result comes while the operator works in the main window: it neither
// takes the focus nor grows or raises the dialog.
TEST(RelayWindow, TheResultArrivesWithoutTakingTheFocus) {
  RelayWindow w;
  RelayDialog* dlg = w.Open();
  w.Click(dlg->StartButton);
  // The operator's own opening activated the dialog; then they go back to
  // the main window.
  ASSERT_TRUE(QTest::qWaitForWindowActive(dlg));
  QApplication::setActiveWindow(w.form.get());
  ASSERT_TRUE(QTest::qWaitForWindowActive(w.form.get()));
  w->KEdit->setFocus();
  const QRect where = dlg->geometry();
  w.RunRelay(3000);
  ASSERT_EQ(w.s().relay.end, RelayEnd::Converged);
  ASSERT_TRUE(dlg->Rules->isVisible());  // the proposals are in
  QCoreApplication::processEvents();
  EXPECT_EQ(QApplication::activeWindow(), w.form.get());
  EXPECT_EQ(QApplication::focusWidget(), w->KEdit);
  EXPECT_EQ(dlg->geometry(), where);
}

// A step test and the relay exclude each other, each refused with the
// reason while the other runs: a relay during a test would be recorded as
// the step response, and a test started mid-cycle records no step from rest.
TEST(RelayWindow, StepTestAndRelayExcludeEachOther) {
  RelayWindow w;
  w.Click(w->StartTestButton);
  RelayDialog* dlg = w.Open();
  w.Click(dlg->StartButton);
  ASSERT_EQ(w->messages.size(), 1u);
  EXPECT_TRUE(w->messages[0].contains("Stop steptest")) << w->messages[0].toStdString();
  EXPECT_FALSE(w.s().relay.running);
  w.Ticks(10);
  w.Click(w->StopTestButton);

  w.Click(w->ManualBox);  // back to the loop under PID control
  w.Ticks(600);
  w.Click(dlg->StartButton);
  ASSERT_TRUE(w.s().relay.running);
  w.Ticks(37);
  const int32_t recorded = w.s().st_n;
  w.Click(w->StartTestButton);
  ASSERT_EQ(w->messages.size(), 2u);
  EXPECT_TRUE(w->messages[1].contains("relay")) << w->messages[1].toStdString();
  w.Ticks(1);
  EXPECT_TRUE(w.s().relay.running);
  EXPECT_FALSE(w.s().st_running);
  EXPECT_FALSE(w.s().Manual);
  EXPECT_EQ(w.s().st_n, recorded);
}

// Ticking Manual ends the relay; the field beside "u" then shows the level
// manual mode holds, so pressing "u" keeps the output where it is.
TEST(RelayWindow, ManualAfterTheRelayShowsTheOutputHeld) {
  RelayWindow w;
  RelayDialog* dlg = w.Open();
  w.Type(w->umanEdit, "0.25");
  w.Click(dlg->StartButton);
  w.Ticks(37);
  const double held = w.s().u;
  w.Click(w->ManualBox);
  w.Ticks(1);
  EXPECT_EQ(w.s().relay.end, RelayEnd::Manual);
  EXPECT_EQ(w->umanEdit->text(), w->Num(held));
  EXPECT_EQ(Text(w->umanEdit), kBlack);
  w.Click(w->uButton);
  w.Ticks(1);
  EXPECT_NEAR(w.s().u, held, 1e-12);  // the field's 15 digits
}

}  // namespace
