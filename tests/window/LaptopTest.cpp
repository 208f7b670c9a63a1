// The judging dialogs on a laptop's 1366 x 768 screen (and at scale 2, where
// it is 683 x 384 logical pixels): each opens inside the screen's free area,
// beside the main window where there is room, with every button in view.
#include <gtest/gtest.h>

#include <QScreen>

#include "WindowFixture.h"
#include "engine/Relay.h"
#include "ui/DialogPlace.h"
#include "ui/RelayDialog.h"
#include "ui/RulesDialog.h"
#include "ui/StepTestDialog.h"

namespace {

// Before main makes the application: the offscreen platform with one
// laptop screen, at the scale this program is built for.
const bool kScreen = qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" LAPTOP_SCREEN) &&
                     qputenv("QT_SCALE_FACTOR", LAPTOP_SCALE);

// The dialog lies in the screen's free area and shows each of its buttons whole.
void ExpectFitsWithButtons(QWidget* dialog) {
  SCOPED_TRACE(dialog->objectName().toStdString());
  ASSERT_TRUE(dialog->isVisible());
  const QRect screen = dialog->screen()->availableGeometry();
  EXPECT_TRUE(screen.contains(dialog->geometry()))
      << "screen " << screen.width() << "x" << screen.height() << ", dialog at " << dialog->x() << ","
      << dialog->y() << " " << dialog->width() << "x" << dialog->height();
  int buttons = 0;
  for (const QPushButton* b : dialog->findChildren<QPushButton*>()) {
    if (!b->isVisibleTo(dialog)) continue;
    ++buttons;
    const QRect r(b->mapTo(dialog, QPoint(0, 0)), b->size());
    EXPECT_TRUE(dialog->rect().contains(r)) << b->text().toStdString();
    EXPECT_GE(b->height(), b->minimumSizeHint().height()) << b->text().toStdString();
  }
  EXPECT_GE(buttons, 2);
}

struct LaptopWindow : Window {
  LaptopWindow() {
    form->SimuBox->setChecked(true);
    Type(form->refEdit, "2");
    Click(form->refButton);
    Ticks(300);
    Click(form->StartTestButton);
    Ticks(300);
    Click(form->StopTestButton);
    Click(form->ManualBox);
    Ticks(300);
  }
};

TEST(Laptop, DialogsFitTheScreenWithTheirButtons) {
  ASSERT_TRUE(kScreen);
  LaptopWindow w;
  const QRect screen = w->screen()->availableGeometry();
  ASSERT_EQ(screen.size() * w->devicePixelRatioF(), QSize(1366, 768));
  ASSERT_NE(w.s().k0, 0);

  w->CompareRulesAction->trigger();
  ExpectFitsWithButtons(w->RulesDlg);
  EXPECT_GT(w->RulesDlg->Table->rowCount(), 3);
  w->ShowStepTestAction->trigger();
  ExpectFitsWithButtons(w->StepTestDlg);

  // The relay's dialog, before and after its result came in.
  w->RelayAction->trigger();
  RelayDialog* dlg = w->RelayDlg;
  ExpectFitsWithButtons(dlg);
  w.Click(dlg->StartButton);
  for (int k = 0; k < 3000 && w.s().relay.running; ++k) w.Ticks(1);
  w->RelayRefresh();
  ASSERT_EQ(w.s().relay.end, pidlab::RelayEnd::Converged);
  ASSERT_TRUE(dlg->Rules->isVisible());
  ExpectFitsWithButtons(dlg);
}

// Where a dialog goes, by the room the screen leaves beside the main window.
TEST(Laptop, DialogGeometryBesideTheMainWindow) {
  const QRect main(97, 179, 767 + 2, 611 + 26);  // the window's frame where it first opens
  struct Case {
    const char* what;
    QRect screen;
    QRect main;
    QSize wanted;
    QRect expected;
  } const cases[] = {
      {"room on the right", QRect(0, 0, 2560, 1440), main, QSize(1060, 860),
       QRect(main.right() + 1 + kFrameBorder, main.top() + kFrameTitle, 1060, 860)},
      {"room on the left only", QRect(0, 0, 1920, 1080), main.translated(1000, 0), QSize(760, 540),
       QRect(1097 - 760 - kFrameBorder, main.top() + kFrameTitle, 760, 540)},
      {"laptop: over the main window, cut to the screen", QRect(0, 0, 1366, 768), main, QSize(1060, 860),
       QRect(1366 - kFrameBorder - 1060, kFrameTitle, 1060, 768 - kFrameTitle - kFrameBorder)},
      {"scale 2 laptop", QRect(0, 0, 683, 384), QRect(-50, -20, 769, 637), QSize(1060, 860),
       QRect(kFrameBorder, kFrameTitle, 683 - 2 * kFrameBorder, 384 - kFrameTitle - kFrameBorder)},
      {"below a panel", QRect(0, 40, 1366, 728), main, QSize(760, 540),
       QRect(1366 - kFrameBorder - 760, main.top() + kFrameTitle, 760, 540)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const QRect got = DialogGeometry(c.screen, c.main, c.wanted);
    EXPECT_EQ(got, c.expected) << got.x() << "," << got.y() << " " << got.width() << "x" << got.height();
    EXPECT_TRUE(c.screen.contains(got.adjusted(-kFrameBorder, -kFrameTitle, kFrameBorder, kFrameBorder)));
  }
}

}  // namespace
