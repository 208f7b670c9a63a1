// The colour menu on the P I D letters, with a stubbed colour chooser.
#include <gtest/gtest.h>

#include "WindowFixture.h"

using namespace pidlab;

namespace {

// findChild returns null when the menu holds no action of that name, and the callers trigger the
// result without a check.
QAction* Entry(Window& w, const char* name) {
  return w->PIDcolorMenu->findChild<QAction*>(name);
}

TEST(ColourMenu, ChooserPresetConfirmAndCancel) {
  Window w;
  const Colour u_before = w.s().u_color;
  // The stub answers each chooser opening from this queue in order: green for the y entry, then
  // nullopt, which stands for a cancelled dialog on the u entry.
  w->chooser_answers = {QColor(0, 255, 0), std::nullopt};
  Entry(w, "y_Color_Choose")->trigger();
  EXPECT_EQ(w.s().y_color, Rgb(0, 255, 0));
  Entry(w, "u_Color_Choose")->trigger();
  EXPECT_EQ(w.s().u_color, u_before);  // a cancelled chooser changes nothing
  // After two openings the chooser was offered two presets: black at first, then the green chosen
  // in the first opening.
  ASSERT_EQ(w->chooser_presets.size(), 2u);
  EXPECT_EQ(w->chooser_presets[0], QColor(Qt::black));
  EXPECT_EQ(w->chooser_presets[1], QColor(0, 255, 0));
}

TEST(ColourMenu, ImmediateEffects) {
  Window w;
  // P/I/D colours reach the letters at once, also while the bars are hidden.
  w->chooser_answers = {QColor(10, 20, 30)};
  Entry(w, "I_Color_Choose")->trigger();
  EXPECT_EQ(FromQColor(w->I_label->palette().color(QPalette::WindowText)), Rgb(10, 20, 30));
  EXPECT_EQ(FromQColor(w->P_label->palette().color(QPalette::WindowText)), w.s().P_color);
  EXPECT_FALSE(w->IBar->isVisible());

  w.Click(w->zLabel);  // hide the z trace
  // The two answers go in order to zColor1 and then to form_Color_Choose.
  w->chooser_answers = {QColor(1, 2, 3), QColor(200, 100, 50)};
  Entry(w, "zColor1")->trigger();
  EXPECT_EQ(FromQColor(w->zLabel->palette().color(QPalette::WindowText)), Rgb(1, 2, 3));
  w.Click(w->PlotX_label);  // x trace shown: its label keeps the chart background
  Entry(w, "form_Color_Choose")->trigger();
  EXPECT_EQ(FromQColor(w->palette().color(QPalette::Window)), Rgb(200, 100, 50));
  // The hidden z label takes the new window colour as its background, while the shown x label
  // keeps bg_color.
  EXPECT_EQ(FromQColor(w->zLabel->palette().color(QPalette::Window)), Rgb(200, 100, 50));
  EXPECT_EQ(FromQColor(w->PlotX_label->palette().color(QPalette::Window)), w.s().bg_color);
}

TEST(ColourMenu, ResetRestoresTheStartColours) {
  Window w;
  // These answers are taken in trigger order by P, bgcolor1 and form, so all three differ from the
  // defaults before Reset.
  w->chooser_answers = {QColor(9, 9, 9), QColor(8, 8, 8), QColor(7, 7, 7)};
  Entry(w, "P_Color_Choose")->trigger();
  Entry(w, "bgcolor1")->trigger();
  Entry(w, "form_Color_Choose")->trigger();
  Entry(w, "ResetPIDcolors")->trigger();
  // A default-constructed ControllerState gives the start colours that Reset must restore, both in
  // the state and in the palettes.
  const ControllerState fresh;
  EXPECT_EQ(w.s().P_color, fresh.P_color);
  EXPECT_EQ(w.s().bg_color, fresh.bg_color);
  EXPECT_EQ(w.s().window_color, fresh.window_color);
  EXPECT_EQ(FromQColor(w->palette().color(QPalette::Window)), fresh.window_color);
  EXPECT_EQ(FromQColor(w->P_label->palette().color(QPalette::WindowText)), fresh.P_color);
}

TEST(ColourMenu, MenuLayout) {
  Window w;
  QMenu* set = w->PIDcolorMenu->findChild<QMenu*>("PIDcolorSet");
  ASSERT_NE(set, nullptr);
  QStringList captions;
  for (QAction* a : set->actions()) captions << a->text();
  // Thirteen entries are checked in order, and the last one has an empty caption.
  EXPECT_EQ(captions,
            QStringList({"P-Color", "I-Color", "D-Color", "y-Color", "u-Color", "z-Color", "ref-Color",
                         "bg-color", "Reset", "Digit-color", "x-Color", "form-Color", ""}));
}

}  // namespace
