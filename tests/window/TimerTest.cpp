// The sampling timer: one tick per served expiry, missed ones counted, and
// the loop keeps running while a message box is open.
#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QThread>
#include <QTimer>

#include "WindowFixture.h"
#include "ui/SampleTimer.h"

namespace {

void Pump(int ms) {
  QElapsedTimer clock;
  clock.start();
  while (clock.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

TEST(SampleTimer, MissedExpiriesAreCountedNotMadeUp) {
  SampleTimer timer;
  int ticks = 0;
  QObject::connect(&timer, &SampleTimer::timeout, [&] { ++ticks; });
  timer.Start(1);
  QThread::msleep(30);  // the loop is busy for 30 periods
  Pump(3);
  EXPECT_GE(ticks, 1);
  EXPECT_LE(ticks, 5);
  EXPECT_GE(timer.MissedTicks(), 20u);
  EXPECT_EQ(timer.ServedTicks(), static_cast<uint64_t>(ticks));
  timer.Stop();
  const int after = ticks;
  Pump(10);
  EXPECT_EQ(ticks, after);
}

TEST(SampleTimer, TheLoopRunsWhileAMessageBoxIsOpen) {
  Window w;
  w->Timer1->Start(5);
  // The real message box, closed by a timer after a while.
  QTimer::singleShot(200, [] {
    for (QWidget* top : QApplication::topLevelWidgets())
      if (auto* box = qobject_cast<QMessageBox*>(top)) box->accept();
  });
  w->TForm1::ShowMessage("'x' is not a valid floating point value");
  EXPECT_GT(w.s().t, 0.5);  // several ticks of 0.1 s ran while the box was open
  w->Timer1->Stop();
}

}  // namespace
