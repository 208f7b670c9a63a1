// The window keeps the loop's pace: its repaints are held to one a frame, and
// ticks the loop could not serve are said in the variable list.
#include <gtest/gtest.h>

#include <QPaintEvent>
#include <QTemporaryDir>

#include "WindowFixture.h"
#include "display/Indicators.h"
#include "ui/ChartWidget.h"
#include "ui/FramePacer.h"
#include "ui/StripChart.h"

using namespace pidlab;

namespace {

// Paint events that reach one widget, and the region they covered.
class PaintLog : public QObject {
 public:
  explicit PaintLog(QWidget* w) { w->installEventFilter(this); }
  int count = 0;
  QRegion painted;
  bool eventFilter(QObject*, QEvent* e) override {
    if (e->type() == QEvent::Paint) {
      ++count;
      painted += static_cast<QPaintEvent*>(e)->region();
    }
    return false;
  }
};

// Paints whatever start-up left waiting, so that counts start clean.
void Settle(Window& w) {
  QCoreApplication::processEvents();
  w->Pacer().Flush();
  QCoreApplication::processEvents();
}

// Chart pixels that differ between two images of the same size.
QRegion Changed(const QImage& before, const QImage& after) {
  QRegion r;
  for (int y = 0; y < before.height(); ++y)
    for (int x = 0; x < before.width(); ++x)
      if (before.pixel(x, y) != after.pixel(x, y)) r += QRect(x, y, 1, 1);
  return r;
}

TEST(Pacing, TenTicksWithinOneFrameArePaintedOnceCoveringAllTheyChanged) {
  Window w;
  // A long frame, so that the ten ticks fall within it however slowly the
  // test machine runs them.
  w->Pacer().SetFrameMs(300);
  w.s().t_scale = 30;  // each tick moves the pen: ten different segments
  Settle(w);
  PaintLog chart(w->PlotWin), list(w->VarBox->viewport()), form(w.form.get());
  const QImage before = w->Chart().Image().copy();
  for (int i = 0; i < 10; ++i) {
    w.Ticks(1);
    // Each tick is its own pass of the event loop, as at h = 1 ms.
    QCoreApplication::processEvents();
  }
  // Everything the ticks wrote is in the window's state at once.
  EXPECT_EQ(w->VarBox->item(0)->text(), "  t = 0.0       (1)");
  EXPECT_EQ(chart.count, 0);
  EXPECT_TRUE(w->Pacer().Pending());

  ASSERT_TRUE(QTest::qWaitFor([&] { return !w->Pacer().Pending(); }, 5000));
  QCoreApplication::processEvents();
  EXPECT_EQ(chart.count, 1);
  EXPECT_EQ(list.count, 1);
  EXPECT_LE(form.count, 1);
  // The one paint covers every pixel the ten ticks changed.
  const QRegion changed = Changed(before, w->Chart().Image());
  ASSERT_FALSE(changed.isEmpty());
  EXPECT_EQ(changed.subtracted(chart.painted), QRegion());
}

TEST(Pacing, ASlowTickIsPaintedWithinOneFrame) {
  Window w;  // h = 0.1 s, the screen's frame
  EXPECT_GE(w->Pacer().FrameMs(), 4);
  EXPECT_LE(w->Pacer().FrameMs(), 42);  // a screen of 24 Hz or faster
  Settle(w);
  PaintLog chart(w->PlotWin);
  for (int tick = 1; tick <= 3; ++tick) {
    w.Ticks(1);
    QCoreApplication::processEvents();
    // Held for the rest of the frame, then painted once by the frame's
    // timer (the wait is generous only for a machine under load).
    EXPECT_TRUE(w->Pacer().Pending());
    EXPECT_EQ(chart.count, tick - 1);
    EXPECT_TRUE(QTest::qWaitFor([&] { return chart.count == tick; }, 1000)) << tick;
    EXPECT_FALSE(w->Pacer().Pending());
  }
  // Nothing more is painted while nothing changes.
  QTest::qWait(3 * w->Pacer().FrameMs());
  EXPECT_EQ(chart.count, 3);
}

TEST(Pacing, WhatIsShownIsWhatTheLastTickComputed) {
  Window w;
  w->Pacer().SetFrameMs(300);
  Settle(w);
  w.Ticks(7);
  QCoreApplication::processEvents();
  ASSERT_TRUE(w->Pacer().Pending());
  // A grab while the paint waits shows the state of the last tick.
  const QImage shown = w->PlotWin->grab().toImage().convertToFormat(QImage::Format_RGB32);
  EXPECT_EQ(shown, w->Chart().Image());
  EXPECT_EQ(w->uEdit->text(), "u = " + w->Num(w.s().u));
  EXPECT_EQ(w->yEdit->text(), "y = " + w->Num(w.s().y_f));
}

TEST(MissedTicks, LineText) {
  struct Case {
    uint64_t missed, served;
    char sep;
    const char* text;
  } const cases[] = {
      {1, 999, '.', "missed = 1 (0.1 %)"},
      {3, 4, '.', "missed = 3 (42.9 %)"},
      {140, 860, ',', "missed = 140 (14,0 %)"},
      {1, 0, '.', "missed = 1 (100.0 %)"},
      {1, 99999, '.', "missed = 1 (0.0 %)"},
      {18446744073709551615u, 1, '.', "missed = 18446744073709551615 (100.0 %)"},
  };
  for (const Case& c : cases) EXPECT_EQ(MissedTicksLine(c.missed, c.served, c.sep), c.text) << c.text;
}

bool HasRedInk(QWidget* list, const QRect& line) {
  const QImage img = list->grab(line).toImage();
  for (int y = 0; y < img.height(); ++y)
    for (int x = 0; x < img.width(); ++x) {
      const QColor c = img.pixelColor(x, y);
      if (c.red() > 180 && c.green() < 80 && c.blue() < 80) return true;
    }
  return false;
}

TEST(MissedTicks, ShownInRedWhileTicksAreLostAndClearedByTZero) {
  Window w;
  const QRect designed(256, 80, 161, 177);
  for (int i = 0; i < 3; ++i) w->Timer1->Serve(1);
  EXPECT_EQ(w->VarBox->count(), 13);
  EXPECT_EQ(w->VarBox->geometry(), designed);

  w->Timer1->Serve(4);  // the clock found four periods gone: one tick, three lost
  EXPECT_NEAR(w.s().t, 0.4, 1e-9);
  ASSERT_EQ(w->VarBox->count(), 14);
  EXPECT_EQ(w->VarBox->item(13)->text(), "missed = 3 (42.9 %)");
  // The box grows by one line upward, and every line is seen, the new one in red.
  EXPECT_EQ(w->VarBox->geometry(), QRect(256, 67, 161, 190));
  QWidget* view = w->VarBox->viewport();
  for (int i : {0, 12, 13}) {
    const QRect line = w->VarBox->visualItemRect(w->VarBox->item(i));
    EXPECT_TRUE(view->rect().contains(line)) << i;
  }
  EXPECT_TRUE(HasRedInk(view, w->VarBox->visualItemRect(w->VarBox->item(13))));
  EXPECT_FALSE(HasRedInk(view, w->VarBox->visualItemRect(w->VarBox->item(12))));

  w->Timer1->Serve(2);
  EXPECT_EQ(w->VarBox->item(13)->text(), "missed = 4 (44.4 %)");

  w.Click(w->tzeroButton);
  EXPECT_EQ(w->VarBox->count(), 13);
  EXPECT_EQ(w->VarBox->geometry(), designed);
  w->Timer1->Serve(1);
  EXPECT_EQ(w->VarBox->count(), 13);  // counted afresh: nothing lost since
  w->Timer1->Serve(3);
  ASSERT_EQ(w->VarBox->count(), 14);
  EXPECT_EQ(w->VarBox->item(13)->text(), "missed = 2 (50.0 %)");

  // "Tscale" restarts the time, and the count with it.
  w.Click(w->tscaleButton);
  EXPECT_EQ(w->VarBox->count(), 13);
}

// The line counts the last 10 s: once the loop keeps up it goes, and a new h
// starts the count again at once. Its tooltip says what it counts.
TEST(MissedTicks, TheLineCountsTheLastTenSeconds) {
  Window w;
  w->Timer1->Serve(10);  // h = 0.1: the window is 100 periods
  ASSERT_EQ(w->VarBox->count(), 14);
  EXPECT_EQ(w->VarBox->item(13)->text(), "missed = 9 (90.0 %)");
  EXPECT_TRUE(w->VarBox->item(13)->toolTip().contains("last 10 s"));
  for (int i = 0; i < 99; ++i) w->Timer1->Serve(1);
  EXPECT_EQ(w->VarBox->count(), 14);
  w->Timer1->Serve(1);
  EXPECT_EQ(w->VarBox->count(), 13);

  w->Timer1->Serve(20);
  ASSERT_EQ(w->VarBox->count(), 14);
  w.Type(w->hEdit, "0.05");
  w.Click(w->hButton);
  EXPECT_EQ(w->VarBox->count(), 13);
  w->Timer1->Serve(1);
  EXPECT_EQ(w->VarBox->count(), 13);
  // SetPar with the same h leaves a count standing.
  w->Timer1->Serve(3);
  w.Click(w->SetParamButton);
  EXPECT_EQ(w->VarBox->count(), 14);
}

TEST(MissedTicks, ALoadedParameterFileClearsTheCount) {
  QTemporaryDir dir;
  const QString path = dir.filePath("set.txt");
  Window w(',');
  w->file_answers = {path};
  w.Click(w->SaveParButton);
  w->Timer1->Serve(5);
  ASSERT_EQ(w->VarBox->count(), 14);
  EXPECT_EQ(w->VarBox->item(13)->text(), "missed = 4 (80,0 %)");
  w->file_answers = {path};
  w.Click(w->LoadParButton);
  ASSERT_TRUE(w->messages.empty());
  EXPECT_EQ(w->VarBox->count(), 13);
  w->Timer1->Serve(1);
  EXPECT_EQ(w->VarBox->count(), 13);
}

}  // namespace
