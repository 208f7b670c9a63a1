// Parameter entry as the operator does it: type into a field, press its button.
#include <gtest/gtest.h>

#include "WindowFixture.h"

using namespace pidlab;

namespace {

// The expected values imply that I_state is rescaled so the integral term survives a gain or Ti
// change. Doubling Ti from its default 2 to 4 takes I_state from 0.5 back to 1.
TEST(Entry, GainAndIntegralTimeKeepTheIntegralPart) {
  Window w;
  w.s().I_state = 1;
  w.Type(w->KEdit, "4");
  w.Click(w->KButton);
  EXPECT_DOUBLE_EQ(w.s().I_state, 0.5);
  w.Type(w->TiEdit, "4");
  w.Click(w->TiButton);
  EXPECT_DOUBLE_EQ(w.s().I_state, 1);
  EXPECT_EQ(w->TiEdit->text(), "4");
}

// Member pointers let one loop type into and apply any field/button pair. `shown` is the field's
// text after the button: a clamped value, the typed text, or the refused field's old value.
TEST(Entry, RangeRulesRewriteTheField) {
  struct Case {
    QLineEdit* TForm1::*field;
    QPushButton* TForm1::*button;
    const char* typed;
    const char* shown;
  } const cases[] = {
      {&TForm1::TiEdit, &TForm1::TiButton, "0", "100000000"},
      {&TForm1::TdEdit, &TForm1::TdButton, "-1", "0"},
      {&TForm1::NEdit, &TForm1::NButton, "0", "0.001"},
      {&TForm1::ToEdit, &TForm1::ToButton, "0.05", "0.1"},
      {&TForm1::T1Edit, &TForm1::T1Button, "0", "0.001"},
      {&TForm1::Ty_Edit, &TForm1::Ty_Button, "-3", "0"},
      {&TForm1::KEdit, &TForm1::KButton, "-2", "-2"},        // stored as typed, not rewritten
      {&TForm1::quantEdit, &TForm1::quantButton, "2", "0"},  // refused: the old value returns
      {&TForm1::quantEdit, &TForm1::quantButton, "25", "0"},
      {&TForm1::quantEdit, &TForm1::quantButton, "24", "24"},
      {&TForm1::d_pwm_Edit, &TForm1::d_pwm_Button, "0", "1"},
      {&TForm1::d_pwm_Edit, &TForm1::d_pwm_Button, "-5", "1"},
  };
  for (const Case& c : cases) {
    // Each case gets a fresh window, so a refused quant entry falls back to the default "0", not
    // to an earlier case's value.
    Window w;
    QLineEdit* field = w.form.get()->*c.field;
    w.Type(field, c.typed);
    w.Click(w.form.get()->*c.button);
    EXPECT_EQ(field->text(), c.shown) << c.typed;
    // Range rules rewrite the field silently; none of them raises a message.
    EXPECT_TRUE(w->messages.empty());
  }
}

TEST(Entry, SamplingPeriodRaisesToAndMovesTheTimer) {
  Window w;
  w.Type(w->tauEdit, "0.5");
  w.Click(w->tauButton);
  // With h = 0.2, the earlier To of 0.1 is raised to h. tau = 0.5 splits into 2 whole samples plus
  // 0.1 (0.5 = 2·0.2 + 0.1). The timer follows h at 200 ms.
  w.Type(w->hEdit, "0.2");
  w.Click(w->hButton);
  EXPECT_EQ(w.s().h, 0.2);
  EXPECT_EQ(w.s().To, 0.2);
  EXPECT_EQ(w->ToEdit->text(), "0.2");
  EXPECT_EQ(w.s().tau_d, 2);
  EXPECT_NEAR(w.s().tau_frac, 0.1, 1e-12);
  EXPECT_EQ(w->Timer1->IntervalMs(), 200);
  EXPECT_EQ(Text(w->hEdit), kBlack);
  EXPECT_EQ(Text(w->ToEdit), kBlack);
  EXPECT_EQ(Text(w->tauEdit), kBlack);
}

TEST(Entry, RedOnTypingBlackOnApplying) {
  Window w;
  // Typing marks a field red as not yet in force; its button turns it black.
  w.Type(w->KEdit, "3");
  EXPECT_EQ(Text(w->KEdit), kRed);
  w.Click(w->KButton);
  EXPECT_EQ(Text(w->KEdit), kBlack);
  EXPECT_EQ(w->KEdit->text(), "3");
  // A field without change colouring stays as it is.
  w.Type(w->refEdit, "2");
  EXPECT_EQ(Text(w->refEdit), kBlack);
}

TEST(Entry, SetParStopsAtTheFirstFieldThatDoesNotParse) {
  Window w;
  w.Type(w->KEdit, "3");
  w.Type(w->hEdit, "0.05");
  w.Type(w->NEdit, "abc");
  w.Type(w->ToEdit, "0.5");
  w.Type(w->k2Edit, "1");
  // Set Param applies fields in order. K and h are taken, then NEdit fails, so N, To and k2 keep
  // their defaults 10, 0.1 and 0. Fields after the failure stay red, with one message.
  w.Click(w->SetParamButton);
  EXPECT_EQ(w.s().K, 3);
  EXPECT_EQ(w.s().h, 0.05);
  EXPECT_EQ(w.s().N, 10);
  EXPECT_EQ(w.s().To, 0.1);
  EXPECT_EQ(w.s().k2, 0);
  ASSERT_EQ(w->messages.size(), 1u);
  EXPECT_EQ(w->messages[0], "'abc' is not a valid floating point value");
  EXPECT_EQ(Text(w->NEdit), kRed);
  EXPECT_EQ(Text(w->k2Edit), kRed);
  // The h button rewrites ToEdit with the To in force.
  EXPECT_EQ(w->ToEdit->text(), "0.1");
}

TEST(Entry, SetProcParAndCommaFields) {
  Window w(',');
  w.Type(w->kmEdit, "1,5");
  w.Type(w->T1Edit, "0,5");
  w.Type(w->tauEdit, "0,25");
  // At the default h = 0.1, tau 0.25 gives 2 whole samples. sim_e1 = exp(-h/T1) = exp(-0.1/0.5).
  w.Click(w->SetProcParButton);
  EXPECT_EQ(w.s().km, 1.5);
  EXPECT_EQ(w.s().T1, 0.5);
  EXPECT_EQ(w.s().tau_d, 2);
  EXPECT_NEAR(w.s().sim_e1, std::exp(-0.2), 1e-15);
  w.Type(w->kmEdit, "2.5");  // a point where the comma is in force
  w.Click(w->kmButton);
  EXPECT_EQ(w.s().km, 1.5);
  ASSERT_EQ(w->messages.size(), 1u);
  EXPECT_EQ(w->messages[0], "'2.5' is not a valid floating point value");
}

TEST(Entry, IntegerFieldsAndReference) {
  Window w;
  // A non-integer is refused with a message; a negative integer is stored unchanged.
  w.Type(w->N_pwm_Edit, "x");
  w.Click(w->N_pwm_Button);
  ASSERT_EQ(w->messages.size(), 1u);
  EXPECT_EQ(w->messages[0], "'x' is not a valid integer value");
  w.Type(w->N_pwm_Edit, "-4");
  w.Click(w->N_pwm_Button);
  EXPECT_EQ(w.s().N_pwm, -4);

  w.Type(w->refEdit, "2.5");
  w.Click(w->refButton);
  EXPECT_EQ(w.s().ref, 2.5);
  EXPECT_EQ(w->refBar->geometry(), QRect(192, 160, 33, 127));
  w.Type(w->loadEdit, "-0.5");
  w.Click(w->loadButton);
  EXPECT_EQ(w.s().load, -0.5);
}

}  // namespace
