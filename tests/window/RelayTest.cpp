// The relay experiment in the window: from the step-test box's pop-up on the
// simulated loop to Ku, Pu and a proposal in the fields, with the cycle on
// the chart; refused settings leave the loop as it was.
#include <gtest/gtest.h>

#include <QImage>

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

}  // namespace
