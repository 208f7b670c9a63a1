// The window after start-up: caption, board status, field texts, lamps.
#include <gtest/gtest.h>

#include "WindowFixture.h"
#include "display/Indicators.h"
#include "ui/StripChart.h"

using namespace pidlab;

namespace {

// The default Window comes from the fixture; its caption names the VM110 board, and the first
// board open leaves the status at "Not ok!".
TEST(Startup, CaptionBoardStatusAndFields) {
  Window w;
  EXPECT_EQ(w->windowTitle(), QString::fromUtf8("PID-regulator för VM110"));
  EXPECT_EQ(w->InitEdit->text(), "Not ok!");
  // Construction opens the board exactly once, and the double-click test below counts on that.
  EXPECT_EQ(w.board->opens, 1);
  EXPECT_EQ(w->size(), QSize(767, 611));

  // Each field is paired with the text it must show, so a loop can check them all.
  const std::pair<QLineEdit*, const char*> fields[] = {
      {w->refEdit, "0.1"},
      {w->loadEdit, "0"},
      {w->KEdit, "2"},
      {w->TiEdit, "2"},
      {w->TdEdit, "0.5"},
      {w->NEdit, "10"},
      {w->hEdit, "0.1"},
      {w->ToEdit, "0.1"},
      {w->k2Edit, "0"},
      {w->krEdit, "0"},
      {w->Ty_Edit, "0"},
      {w->Tu_Edit, "0"},
      {w->kmEdit, "1"},
      {w->T1Edit, "1"},
      {w->T2Edit, "2"},
      {w->tauEdit, "0"},
      {w->SigmaEdit, "0"},
      {w->RefLowEdit, "1"},
      {w->RefHighEdit, "3"},
      {w->RefPeriodEdit, "30"},
      {w->umanEdit, "0"},
      {w->tscaleEdit, "3"},
      {w->lev1Edit, "0.3"},
      {w->lev2Edit, "0.8"},
      {w->c_K_Edit, "0.4"},
      {w->f_aggr_Edit, "0.1"},
      {w->a_d_Edit, "0.3"},
      {w->e_d_Edit, "0.7"},
      // Never written at start-up: the layout texts stay.
      {w->quantEdit, "0"},
      {w->N_pwm_Edit, "20"},
      {w->d_pwm_Edit, "20"},
      {w->wnEdit, "1"},
      {w->stepEdit, "1"},
      {w->sigEdit, "0.5"},
      {w->TrefEdit, "0"},
      {w->yEdit, "y ="},
  };
  // The object name is streamed so that a failing check names its field.
  for (const auto& [field, text] : fields)
    EXPECT_EQ(field->text(), text) << field->objectName().toStdString();
  EXPECT_EQ(w.s().d_pwm, 1);  // while its field shows 20
  // No field starts in red; every coloured field is black until a value is typed or proposed.
  for (QLineEdit* f : w->ColouredFields()) EXPECT_EQ(Text(f), kBlack) << f->objectName().toStdString();
  for (QCheckBox* b : {w->AutoRefBox, w->SimuBox, w->ManualBox, w->PWMBox}) EXPECT_FALSE(b->isChecked());
}

TEST(Startup, CommaSeparatorAndTheOtherBoard) {
  // With the comma separator every decimal text uses a comma, as in 0,1 and 0,5.
  Window w(',', 0, "VM167");
  EXPECT_EQ(w->windowTitle(), QString::fromUtf8("PID-regulator för VM167"));
  EXPECT_EQ(w->InitEdit->text(), "Ok!");
  EXPECT_EQ(w->refEdit->text(), "0,1");
  EXPECT_EQ(w->TdEdit->text(), "0,5");
  EXPECT_EQ(w->lev1Edit->text(), "0,3");
  EXPECT_EQ(w->sigEdit->text(), "0,5");
}

TEST(Startup, LampsBarsAndColours) {
  Window w;
  EXPECT_EQ(w->AW->Face(), Rgb(238, 255, 0));
  EXPECT_EQ(w->Integ->Face(), Rgb(255, 170, 0));
  EXPECT_EQ(w->PlotOnOff->Face(), Rgb(0, 255, 0));
  EXPECT_EQ(w->Sat->Face(), Rgb(192, 192, 192));
  EXPECT_EQ(w->yBar->Face(), Rgb(0, 119, 255));
  EXPECT_EQ(w->refBar->Face(), Rgb(0, 0, 128));
  EXPECT_EQ(FromQColor(w->palette().color(QPalette::Window)), Rgb(190, 218, 254));
  // The bars stand on bar_bottom, so the reference bar's top at 282 is 287 minus its height of 5.
  EXPECT_EQ(w.s().bar_bottom, 287);
  // ref 0.1: trunc(0.1 * 51) = 5 pixels
  EXPECT_EQ(w->refBar->geometry(), QRect(192, 282, 33, 5));
  EXPECT_FALSE(w->PBar->isVisible());
  EXPECT_EQ(w->Chart().Image().pixel(360, 100) & 0xFFFFFF, 0u);  // cleared to black
}

TEST(Startup, DoubleClickOnTheStatusOpensTheBoardAgain) {
  Window w;
  // The second open succeeds, so the status switches to "Ok!".
  w.board->open_result = 0;
  QTest::mouseDClick(w->InitEdit, Qt::LeftButton);
  EXPECT_EQ(w.board->opens, 2);
  EXPECT_EQ(w->InitEdit->text(), "Ok!");
}

TEST(Startup, LoopRunsWithoutABoardAndOnTheSimulation) {
  Window w;
  // Each tick advances t by 0.1 s, so three ticks give 0.3.
  w.Ticks(3);
  EXPECT_NEAR(w.s().t, 0.3, 1e-12);
  EXPECT_EQ(w.board->writes.size(), 3u);  // the board is written even when absent

  // With the simulation on, 600 ticks (60 s) let the filtered output settle on the new reference.
  w.s().Simulation = true;
  w.s().ref = 2;
  w.Ticks(600);
  EXPECT_NEAR(w.s().y_f, 2, 0.01);
  EXPECT_EQ(w->yEdit->text().left(4), "y = ");
  // The y trace rises through row 201 - 40 = 161 (1 V) on its way to 2 V.
  const QImage& img = w->Chart().Image();
  bool found = false;
  // The search stops at the first column whose pixel in row 161 has the y trace's colour.
  for (int x = 0; x < img.width() && !found; ++x) found = img.pixel(x, 161) == ToQColor(w.s().y_color).rgb();
  EXPECT_TRUE(found);
}

}  // namespace
