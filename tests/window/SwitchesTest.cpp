// Mode switches: check boxes, buttons and lamps.
#include <gtest/gtest.h>

#include "WindowFixture.h"

using namespace pidlab;

namespace {

TEST(Switches, RefAutoReadsItsFieldsOnlyWhenTicked) {
  struct Case {
    const char* period;
    int stored;
    const char* shown;
  } const cases[] = {{"0.05", 0, "0"}, {"45.9", 45, "45"}};
  for (const Case& c : cases) {
    Window w;
    w.Type(w->RefLowEdit, "0.5");
    w.Type(w->RefPeriodEdit, c.period);
    w.Click(w->AutoRefBox);
    EXPECT_TRUE(w.s().AutoRef);
    EXPECT_EQ(w.s().ref_low, 0.5);
    EXPECT_EQ(w.s().ref_per, c.stored);
    EXPECT_EQ(w->RefPeriodEdit->text(), c.shown);
  }
  Window w;
  w.Type(w->RefHighEdit, "high");
  w.Type(w->RefLowEdit, "0.7");
  w.Click(w->AutoRefBox);
  EXPECT_TRUE(w.s().AutoRef);     // set before the fields are read
  EXPECT_EQ(w.s().ref_low, 0.7);  // read before the failing field
  EXPECT_EQ(w.s().ref_per, 30);   // after it: unchanged
  EXPECT_EQ(w->messages.size(), 1u);
}

TEST(Switches, ManualIsBumplessAndTheUButtonOnlyWorksInIt) {
  Window w;
  w.s().u = 3.2;
  w.Type(w->umanEdit, "4");
  w.Click(w->uButton);
  EXPECT_EQ(w.s().u_man, 0);
  w.Type(w->umanEdit, "junk");
  w.Click(w->uButton);
  EXPECT_TRUE(w->messages.empty());  // not even read outside manual mode

  w.Click(w->ManualBox);
  EXPECT_TRUE(w.s().Manual);
  EXPECT_EQ(w.s().u_man, 3.2);
  // The field shows the output manual mode now holds, so that "u" does not
  // jump it to what the field held before.
  EXPECT_EQ(w->umanEdit->text(), w->Num(3.2));
  w.Type(w->umanEdit, "4");
  w.s().sat = true;
  w.Click(w->uButton);
  EXPECT_EQ(w.s().u_man, 4);
  EXPECT_FALSE(w.s().sat);
  w.Ticks(1);
  EXPECT_EQ(w.s().u, 4);
}

// The field beside "u" shows u_man, which after a step test and Manual off
// differs from u: its tooltip names it.
TEST(Switches, TheManualFieldShowsUManAndSaysSo) {
  Window w;
  w.Click(w->StartTestButton);
  EXPECT_EQ(w->umanEdit->text(), w->Num(w.s().u_man));
  w.Click(w->ManualBox);
  w.Ticks(3);
  EXPECT_NE(w.s().u, w.s().u_man);
  EXPECT_TRUE(w->umanEdit->toolTip().startsWith("manual output u_man"));
}

TEST(Switches, SimuSetByTheProgramRunsOnlyOnAChange) {
  Window w;
  w.Type(w->kmEdit, "2");
  w->SimuBox->setChecked(true);
  EXPECT_TRUE(w.s().Simulation);
  EXPECT_EQ(w.s().km, 2);
  w.Type(w->kmEdit, "3");
  w->SimuBox->setChecked(true);  // already ticked: nothing runs
  EXPECT_EQ(w.s().km, 2);
  w->SimuBox->setChecked(false);
  EXPECT_FALSE(w.s().Simulation);
  EXPECT_EQ(w.s().km, 2);
}

TEST(Switches, LampsCycleTheAntiWindupMethod) {
  Window w;
  const char* captions[] = {"AW1", "AW2", "AW0"};
  for (int i = 0; i < 3; ++i) {
    w.Click(i % 2 ? static_cast<QWidget*>(w->Integ) : w->AW);
    EXPECT_EQ(w->AWButton->text(), captions[i]);
  }
  EXPECT_EQ(w.s().AW_mode, 0);

  w.Click(w->AWButton);
  EXPECT_FALSE(w.s().AW);
  EXPECT_EQ(w->AW->Face(), Rgb(192, 192, 192));
  w.s().I_state = 2;
  w.Click(w->IntegButton);
  EXPECT_FALSE(w.s().Integration);
  EXPECT_EQ(w.s().I_state, 0);
  EXPECT_EQ(w->Integ->Face(), Rgb(192, 192, 192));
  w.Click(w->IntegButton);
  EXPECT_EQ(w->Integ->Face(), Rgb(255, 170, 0));
}

TEST(Switches, CalibrateAndReset) {
  Window w;
  w.s().y_f = 2;
  w.s().u = 1;
  w.s().x = 0.5;
  w.s().I_state = 3;
  w.Type(w->krEdit, "9");
  w.Click(w->calibButton);
  EXPECT_EQ(w.s().kr, 0.5);
  EXPECT_EQ(w.s().I_state, 0);
  EXPECT_EQ(w->krEdit->text(), "0.5");
  EXPECT_EQ(Text(w->krEdit), kBlack);

  w.s().y_f = 0;
  w.s().I_state = 3;
  w.Click(w->calibButton);
  EXPECT_EQ(w.s().kr, 0.5);
  EXPECT_EQ(w.s().I_state, 0);

  w.s().I_state = 3;
  w.Click(w->resetButton);
  EXPECT_EQ(w.s().I_state, 0);
}

TEST(Switches, PwmBox) {
  Window w;
  w.Click(w->PWMBox);
  EXPECT_TRUE(w.s().PWM);
  w.s().load = 2.5;
  w.s().K = 0;
  w.Ticks(20);
  for (int32_t c : w.board->writes) EXPECT_TRUE(c == 0 || c == 255) << c;
}

}  // namespace
