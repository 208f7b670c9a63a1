// The relay experiment in the window: from the step-test box's pop-up on the
// simulated loop to Ku, Pu and a proposal in the fields, with the cycle on
// the chart; refused settings leave the loop as it was.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QListWidget>

#include "WindowFixture.h"
#include "engine/NumberText.h"
#include "engine/Relay.h"
#include "ui/RelayDialog.h"
#include "ui/RulesDialog.h"
#include "ui/StripChart.h"

using namespace pidlab;

namespace {

// Columns of the chart, or pairs of neighbouring ones, with at least `rows`
// pixels of a trace: where it runs vertically (the relay's switches; other
// traces may cross them). A jump between two ticks that fall on
// neighbouring columns is drawn half in each.
int VerticalColumns(const QImage& image, QColor trace, int rows) {
  const QImage img = image.convertToFormat(QImage::Format_RGB32);
  auto count = [&](int x) {
    int n = 0;
    for (int y = 0; y < img.height(); ++y) n += img.pixelColor(x, y) == trace ? 1 : 0;
    return n;
  };
  int columns = 0;
  for (int x = 0; x < img.width(); ++x) {
    const int n = count(x);
    if (n >= rows) {
      ++columns;
    } else if (x + 1 < img.width() && n > 0 && n + count(x + 1) >= rows) {
      ++columns;
      ++x;
    }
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
  w.Click(dlg->StartButton);
  ASSERT_TRUE(w.s().relay.running);
  while (w.s().relay.watching) w.Ticks(1);  // the settled stretch first
  w.Click(w->tzeroButton);                  // a clean chart for the cycle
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

  // From manual mode, with the entered values: the relay takes over around
  // the manual value.
  w.Click(dlg->MeasureBox);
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
  w.Ticks(1);
  EXPECT_EQ(w.ListLine(2).trimmed(), "relay on: watching y") << w.ListLine(2).toStdString();
  while (w.s().relay.watching) w.Ticks(1);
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
  w.Click(dlg->MeasureBox);    // the entered values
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

// On a noisy process the relay takes eps and u0 from a settled stretch, not
// from the fields, and the dialog says what it measured, where the operator
// sees it, and puts the values in the fields.
TEST(RelayWindow, EpsAndBiasAreMeasuredOverASettledStretchAndShown) {
  RelayWindow w;
  w.Type(w->SigmaEdit, "0.1");
  w.Click(w->SigmaButton);
  w.Ticks(600);
  RelayDialog* dlg = w.Open();
  EXPECT_TRUE(dlg->MeasureBox->isChecked());
  EXPECT_TRUE(dlg->Measured->text().startsWith("Measure first: ε = 3 standard deviations of y's noise"));
  w.Type(dlg->epsEdit, "0.3");  // entered values the measurement replaces
  w.Type(dlg->u0Edit, "1");
  w.Click(dlg->StartButton);
  ASSERT_TRUE(w.s().relay.watching);
  w->RelayRefresh();
  EXPECT_TRUE(dlg->Status->text().startsWith("Watching y for a settled stretch of 100 ticks (10 s)"))
      << dlg->Status->text().toStdString();
  while (w.s().relay.watching) w.Ticks(1);
  ASSERT_TRUE(w.s().relay.running);
  w->RelayRefresh();

  const RelayState& r = w.s().relay;
  ASSERT_TRUE(r.before.settled);
  EXPECT_EQ(r.before.ticks, 100);
  EXPECT_DOUBLE_EQ(r.set.eps, 3 * r.before.y_deviation);
  EXPECT_DOUBLE_EQ(r.set.u0, r.before.u);
  // The noise is sigma/12 = 0.00833 V, and u holds y at the reference of 2 V.
  EXPECT_NEAR(r.set.eps, 3 * 0.1 / 12, 0.2 * 3 * 0.1 / 12);
  EXPECT_NEAR(r.set.u0, 2, 0.05);
  const QString fig_eps = QString::fromStdString(FormatGeneral(r.set.eps, 4, '.'));
  const QString fig_u0 = QString::fromStdString(FormatGeneral(r.set.u0, 4, '.'));
  const QString measured = dlg->Measured->text();
  EXPECT_TRUE(
      measured.startsWith("Measured: hysteresis " + fig_eps + " V: 3 standard deviations of y_f's noise ("))
      << measured.toStdString();
  EXPECT_TRUE(measured.contains(" over 100 ticks (10 s) settled before the relay switched. bias " + fig_u0 +
                                " V: the mean output over the same ticks."))
      << measured.toStdString();
  EXPECT_EQ(dlg->epsEdit->text(), w->Num(r.set.eps));
  EXPECT_EQ(dlg->u0Edit->text(), w->Num(r.set.u0));
  // Drawn: the line's text is on the dialog's pixels.
  QCoreApplication::processEvents();
  ASSERT_TRUE(dlg->Measured->isVisible());
  const QImage shot = dlg->grab().toImage();
  const QImage line = shot.copy(dlg->Measured->geometry());
  EXPECT_GE(CountColour(line, dlg->Measured->palette().color(QPalette::WindowText), 120), 200);

  w.RunRelay(3000);
  EXPECT_EQ(w.s().relay.end, RelayEnd::Converged);
}

// A loop that does not settle gets no switch: the dialog says so and how to
// go on, and a start without measuring takes the entered values at once.
TEST(RelayWindow, AStretchThatDoesNotSettleIsReportedAndTheEnteredValuesMayBeUsed) {
  RelayWindow w;
  w.Type(w->RefLowEdit, "1.5");
  w.Type(w->RefHighEdit, "2.5");
  w.Type(w->RefPeriodEdit, "10");
  w.Click(w->AutoRefBox);  // a square-wave reference: y never holds still
  RelayDialog* dlg = w.Open();
  w.Type(dlg->epsEdit, "0.05");
  w.Type(dlg->u0Edit, "2");
  w.Click(dlg->StartButton);
  w.RunRelay(3000);
  ASSERT_EQ(w.s().relay.end, RelayEnd::NotSettled);
  EXPECT_EQ(w.s().relay.switches, 0);
  EXPECT_EQ(dlg->Status->text(),
            "Ended: y did not settle within the watch's limit, so nothing was switched.");
  const QString measured = dlg->Measured->text();
  EXPECT_TRUE(
      measured.startsWith("y did not settle within 200 s: over its last 100 ticks (10 s), standard "
                          "deviation of y_f "))
      << measured.toStdString();
  EXPECT_TRUE(measured.endsWith("clear \"Measure first\" to start with the entered ε and u0."))
      << measured.toStdString();
  EXPECT_EQ(dlg->epsEdit->text(), "0.05");  // the entered values stay

  w.Click(dlg->MeasureBox);
  w.Click(dlg->StartButton);
  ASSERT_TRUE(w.s().relay.running);
  EXPECT_FALSE(w.s().relay.watching);
  EXPECT_EQ(w.s().relay.set.eps, 0.05);
  EXPECT_EQ(w.s().relay.set.u0, 2);
  w->RelayRefresh();
  EXPECT_TRUE(dlg->Measured->text().isEmpty());
}

}  // namespace
