// Bars, lamps, read-outs and the variable list, in the window and as the pure
// computations behind them.
#include <gtest/gtest.h>

#include <limits>

#include "WindowFixture.h"
#include "display/Indicators.h"
#include "engine/SampleTick.h"

using namespace pidlab;

namespace {

TEST(Bars, MeasurementBar) {
  Window w;
  struct Case {
    double y;
    QRect bar;
  } const cases[] = {
      {2.5, QRect(144, 160, 33, 127)},
      {5, QRect(144, 32, 33, 255)},
      {-1, QRect(144, 287, 33, 0)},   // below 0 V: no bar
      {10, QRect(144, 32, 33, 255)},  // taller than the track: the track, no more
  };
  for (const Case& c : cases) {
    w.s().y_f = c.y;
    w->Timer2Timer();
    EXPECT_EQ(w->yBar->geometry(), c.bar) << c.y;
  }
}

// Twenty steps raise u and y far above 5 V: each bar stays in its frame, and
// the fields above the bars are drawn as before.
TEST(Bars, DrawnInsideTheirFrames) {
  Window w;
  w.s().y_color = Rgb(0, 0, 255);
  w.s().ref_color = Rgb(0, 0, 128);
  w.s().y_f = 35.6;
  w.s().ref = 37;
  w->Timer2Timer();
  w.Click(w->refButton);
  w.Type(w->refEdit, "37");
  w.Click(w->refButton);
  const QImage img = w->grab().toImage().convertToFormat(QImage::Format_RGB32);
  auto bar_rows = [&](int x, QColor colour) {
    int top = -1, bottom = -1;
    for (int y = 0; y < img.height(); ++y) {
      if (img.pixelColor(x, y) != colour) continue;
      if (top < 0) top = y;
      bottom = y;
    }
    return std::pair{top, bottom};
  };
  EXPECT_EQ(bar_rows(160, QColor(0, 0, 255)), std::pair(32, 286));
  EXPECT_EQ(bar_rows(208, QColor(0, 0, 128)), std::pair(32, 286));
  // The ref_per field (136..168, rows 0..20) is not covered by the measurement bar.
  EXPECT_NE(img.pixelColor(150, 10), QColor(0, 0, 255));
}

TEST(Bars, PressOnTheReferenceStrip) {
  Window w;
  QTest::mousePress(w->refBar1, Qt::LeftButton, {}, QPoint(8, 0));
  EXPECT_DOUBLE_EQ(w.s().ref, 255 * 5.0 / 256);
  EXPECT_EQ(w->refBar->geometry(), QRect(192, 32, 33, 255));
  QTest::mousePress(w->refBar1, Qt::RightButton, {}, QPoint(8, 254));
  EXPECT_DOUBLE_EQ(w.s().ref, 5.0 / 256);
  EXPECT_EQ(w->refBar->geometry(), QRect(192, 286, 33, 1));
  EXPECT_EQ(w->refEdit->text(), "0.01953125");
  // "ref" with that text redraws the bar by its own rule: trunc(0.0195 * 51) = 0.
  w.Click(w->refButton);
  EXPECT_EQ(w->refBar->height(), 0);
}

TEST(Bars, PidBarsShareTheColumn) {
  Window w;
  w.Click(w->PIDbarButton);
  EXPECT_TRUE(w->PBar->isVisible());
  w.s().u_P = 1;
  w.s().u_I = -2;
  w.s().u_D = 1;
  w->PID_BarTimer();
  EXPECT_EQ(w->DBar->geometry(), QRect(424, 40, 41, 60));
  EXPECT_EQ(w->PBar->geometry(), QRect(424, 100, 41, 60));
  EXPECT_EQ(w->IBar->geometry(), QRect(424, 160, 41, 120));
  EXPECT_TRUE(w->I_label->font().underline());
  EXPECT_FALSE(w->P_label->font().underline());
  EXPECT_FALSE(w->P_label->font().bold());

  // No signal: the bars keep their sizes.
  w.s().u_P = w.s().u_I = w.s().u_D = 0;
  w->PID_BarTimer();
  EXPECT_EQ(w->IBar->geometry(), QRect(424, 160, 41, 120));

  w.Click(w->PIDbarButton);
  EXPECT_FALSE(w->PBar->isVisible());
  EXPECT_EQ(FromQColor(w->P_label->palette().color(QPalette::WindowText)), kBlack);
}

TEST(Indicators, SaturationMeasureAndLamp) {
  struct Case {
    double v, u, K;
    bool sat;
    Colour lamp;
  } const cases[] = {
      {7, 5, 2, true, Rgb(255, 49, 0)},      {-1, 0, 2, true, Rgb(255, 0, 24)},
      {7, 5, 2, false, Rgb(192, 192, 192)},  // manual mode with the limiter idle
      {5000, 5, 1, true, Rgb(255, 255, 0)},  // held at 255, no carry into blue
      {-5000, 0, 1, true, Rgb(255, 0, 255)},
  };
  for (const Case& c : cases) {
    ControllerState s;
    s.u_reg = c.v;
    s.u = c.u;
    s.K = c.K;
    s.sat = c.sat;
    IndicatorStep(s);
    EXPECT_EQ(SatLampColour(s), c.lamp) << c.v;
  }
  ControllerState s;
  s.u_reg = 7;
  s.u = 5;
  s.K = 2;
  IndicatorStep(s);
  EXPECT_NEAR(s.sat_pct, 99.995, 5e-4);
  EXPECT_NEAR(s.sat_plot, 0.005 * s.sat_pct + 2.5, 1e-12);
}

TEST(VarList, LinesForAKnownState) {
  ControllerState s;
  s.t = 12.3;
  s.ref = 2;
  s.u_reg = 1.0 / 3;
  s.u = 1.0 / 3;
  s.load = 0.5;
  s.x = 2.345;
  s.u_P = 0.25;
  s.u_I = 5e-5;
  s.u_D = -0.125;
  TickValues tv;
  tv.t_whole = 12;
  tv.e = -4e-6;
  const auto point = VarListLines(s, tv, '.');
  const std::array<std::string, 13> expected = {
      "  t = 12.0       (12.3)",
      "  ref = 2.000   e = -0.00000",
      " u_reg = 0.3333333",
      "  u = 0.3333333",
      " load = 0.50   x = 2.35",
      "  u_P = 0.25",
      "  u_I = 5E-5",
      "  u_D = -0.125",
      "Saturation = 10%",
      " K = 2       k2 = 0",
      " Ti = 2   km=1  tau=0",
      " Td = 0.5           T1=1",
      " N = 10   h = 0.1   T2=2",
  };
  EXPECT_EQ(point, expected);
  const auto comma = VarListLines(s, tv, ',');
  EXPECT_EQ(comma[0], "  t = 12,0       (12,3)");
  EXPECT_EQ(comma[4], " load = 0,50   x = 2,35");
  EXPECT_EQ(comma[12], " N = 10   h = 0,1   T2=2");
}

// Finite state, however extreme, never shows as INF or NAN: what the list
// computes for display is held finite as the tick holds its state.
TEST(VarList, ExtremeFiniteStateShowsNoInfinity) {
  constexpr double kMax = std::numeric_limits<double>::max();
  struct Case {
    double u_reg, u, load;
  } const cases[] = {{kMax, 5, 0}, {-kMax, 0, 0}, {1e307, -1e307, 1e307}, {-kMax, 5, -kMax}};
  for (const Case& c : cases) {
    ControllerState s;
    s.u_reg = c.u_reg;
    s.u = c.u;
    s.load = c.load;
    s.K = 1e307;
    for (const std::string& line : VarListLines(s, TickValues{}, '.')) {
      EXPECT_EQ(line.find("INF"), std::string::npos) << line;
      EXPECT_EQ(line.find("NAN"), std::string::npos) << line;
    }
  }
}

TEST(VarList, WindowWritesTheLinesEveryTick) {
  Window w(',');
  w.Ticks(1);
  EXPECT_EQ(w->VarBox->count(), 13);
  EXPECT_EQ(w->VarBox->item(0)->text(), "  t = 0,0       (0,1)");
  EXPECT_EQ(w->VarBox->item(12)->text(), " N = 10   h = 0,1   T2=2");
  EXPECT_EQ(w->uEdit->text(), "u = 0,21");
}

TEST(Chart, LampClicksAndLegend) {
  Window w;
  // Double click on a running chart: stop, then restart in one-shot mode.
  w.DoubleClick(w->PlotOnOff);
  EXPECT_EQ(w->PlotOnOff->Face(), Rgb(255, 255, 0));
  EXPECT_TRUE(w.s().one_shot);
  EXPECT_TRUE(w.s().plot_on);
  w.s().t_plot = 240.7;  // the next tick ends the sweep
  w.Ticks(1);
  EXPECT_FALSE(w.s().plot_on);
  EXPECT_EQ(w->PlotOnOff->Face(), Rgb(255, 0, 0));
  w.Click(w->PlotOnOff);
  EXPECT_EQ(w->PlotOnOff->Face(), Rgb(0, 255, 0));
  EXPECT_FALSE(w.s().one_shot);

  w.Click(w->PlotX_label);
  EXPECT_TRUE(w.s().show_x);
  EXPECT_EQ(FromQColor(w->PlotX_label->palette().color(QPalette::WindowText)), w.s().x_color);
  w.Click(w->zLabel);
  EXPECT_FALSE(w.s().show_z);
  EXPECT_EQ(FromQColor(w->zLabel->palette().color(QPalette::Window)), w.s().window_color);
}

TEST(Chart, SignalMenusAndTimeButtons) {
  Window w;
  w->PlotXMenu->findChild<QAction*>("xPlot_ref")->trigger();
  EXPECT_EQ(w.s().x_sel, &ControllerState::ref);
  EXPECT_EQ(w->PlotX_label->text(), " ref ");
  w->zPlotMenu->findChild<QAction*>("plot_sat")->trigger();
  EXPECT_EQ(w.s().z_sel, &ControllerState::sat_plot);

  w.Ticks(5);
  w.Type(w->tscaleEdit, "-4");
  w.Click(w->tscaleButton);
  EXPECT_EQ(w.s().t_scale, 0.001);
  EXPECT_EQ(w->tscaleEdit->text(), "0.001");
  EXPECT_EQ(w.s().t, 0);
  w.Type(w->tscaleEdit, "fast");
  w.Click(w->tscaleButton);
  ASSERT_EQ(w->messages.size(), 1u);
  EXPECT_EQ(w->messages[0], "'fast' is not a valid floating point value");
  EXPECT_EQ(w.s().t_scale, 0.001);

  w.Ticks(3);
  w.Click(w->tzeroButton);
  EXPECT_EQ(w.s().t, 0);
  EXPECT_EQ(w.s().t_plot, 0);
}

}  // namespace
