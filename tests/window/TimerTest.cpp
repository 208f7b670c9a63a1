// The loop keeps running while a message box is open, also one that a tick
// asked for.
#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QTimer>

#include "WindowFixture.h"
#include "ui/SampleTimer.h"

namespace {

void Pump(int ms) {
  QElapsedTimer clock;
  clock.start();
  while (clock.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

TEST(SampleTimer, TheLoopRunsWhileAMessageBoxIsOpen) {
  Window w;
  w->Timer1->HoldSchedule(false);
  w->Timer1->Start(0.005);
  // The real message box, closed by a timer after a while.
  QTimer::singleShot(200, [] {
    for (QWidget* top : QApplication::topLevelWidgets())
      if (auto* box = qobject_cast<QMessageBox*>(top)) box->accept();
  });
  w->TForm1::ShowMessage("'x' is not a valid floating point value");
  w->Timer1->Stop();
  const TForm1::LoopHold hold(*w.form);  // the loop thread's state, between ticks
  EXPECT_GT(w.s().t, 0.5);               // several ticks of 0.1 s ran while the box was open
}

}  // namespace

namespace {

// A message raised inside a tick (the analysis that a full step-test record
// starts) opens after the tick, so the loop keeps running under the box.
TEST(SampleTimer, AMessageFromATickOpensAfterTheTick) {
  FakeBoard* board = new FakeBoard;
  TForm1 form(std::unique_ptr<pidlab::Board>(board), VariantForBoard("VM110"));
  form.Timer1->Stop();
  pidlab::ControllerState& s = form.State();
  s.st_running = true;
  s.st_n = pidlab::kStepTestCapacity - 1;  // the next tick fills the record
  form.lev1Edit->setText("abc");           // and its analysis cannot read lev1
  bool box_seen = false;
  double t_when_shown = -1;
  QTimer::singleShot(0, [&] {
    // Runs once the deferred box is open: the tick had finished by then.
    QTimer::singleShot(100, [&] {
      for (QWidget* top : QApplication::topLevelWidgets())
        if (auto* box = qobject_cast<QMessageBox*>(top); box && box->isVisible()) {
          box_seen = box->text() == "'abc' is not a valid floating point value";
          t_when_shown = s.t;
          box->accept();
        }
    });
  });
  form.Timer1Timer();
  EXPECT_NEAR(s.t, 0.1, 1e-12);  // the tick ran to its end without waiting for the box
  form.Timer1->Start(0.005);
  Pump(400);
  form.Timer1->Stop();
  EXPECT_TRUE(box_seen);
  EXPECT_GT(t_when_shown, 0.1);  // ticks ran while the box was open
}

}  // namespace
