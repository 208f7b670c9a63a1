// The colour menu on the P I D letters: one entry per colour variable, each
// opening the one colour chooser, and "Reset".
#include <QColorDialog>

#include "ui/Unit1.h"

using namespace pidlab;

namespace {

// The start values, which "Reset" restores.
const ControllerState kStartColours{};

}  // namespace

std::optional<QColor> TForm1::ChooseColour(const QColor& preset) {
  QColorDialog dialog(preset, this);
  dialog.setObjectName("PID_ColorDialog");
  // The LoopRelease is in force only while the modal chooser waits for the user, and it ends when
  // this method returns.
  const LoopRelease waiting(*this);
  if (dialog.exec() != QDialog::Accepted) return std::nullopt;
  return dialog.selectedColor();
}

void TForm1::ChooseColourFor(Colour ControllerState::*variable, void (TForm1::*shown)()) {
  // The chooser opens on the colour last chosen in it (black at first). A
  // cancelled chooser changes nothing.
  const std::optional<QColor> chosen = ChooseColour(last_chosen_colour_);
  if (!chosen) return;
  last_chosen_colour_ = *chosen;
  // The chosen colour is stored in the state. The optional callback repaints the widgets that show
  // it; entries with no callback only change the state.
  state_.get()->*variable = FromQColor(*chosen);
  if (shown) (this->*shown)();
}

void TForm1::ShowZColour() {
  zLabel->SetTextColour(state_->z_color);
}

// The window palette takes the form colour. The x and z labels of hidden traces carry the window
// colour as their background (see SetTrace), so they are repainted with it.
void TForm1::ShowWindowColour() {
  const ControllerState& s = *state_;
  QPalette pal = palette();
  pal.setColor(QPalette::Window, ToQColor(s.window_color));
  setPalette(pal);
  if (!s.show_x) PlotX_label->SetBackground(s.window_color);
  if (!s.show_z) zLabel->SetBackground(s.window_color);
}

void TForm1::ResetPIDcolorsClick() {
  ControllerState& s = *state_;
  s.P_color = kStartColours.P_color;
  s.I_color = kStartColours.I_color;
  s.D_color = kStartColours.D_color;
  ApplyBarColors();
  // Each member pointer copies one colour from kStartColours into the live state.
  for (Colour ControllerState::*c :
       {&ControllerState::y_color, &ControllerState::u_color, &ControllerState::z_color,
        &ControllerState::ref_color, &ControllerState::bg_color, &ControllerState::x_color,
        &ControllerState::digit_color, &ControllerState::window_color}) {
    s.*c = kStartColours.*c;
  }
  ShowWindowColour();
}

void TForm1::BuildColourMenu() {
  PIDcolorMenu = new QMenu(this);
  PIDcolorMenu->setObjectName("PIDcolorMenu");
  QMenu* set = PIDcolorMenu->addMenu("Set PID colors");
  set->setObjectName("PIDcolorSet");
  struct Entry {
    const char* name;
    const char* caption;
    Colour ControllerState::*variable;
    void (TForm1::*shown)();
  };
  const Entry entries[] = {
      {"P_Color_Choose", "P-Color", &ControllerState::P_color, &TForm1::ApplyBarColors},
      {"I_Color_Choose", "I-Color", &ControllerState::I_color, &TForm1::ApplyBarColors},
      {"D_Color_Choose", "D-Color", &ControllerState::D_color, &TForm1::ApplyBarColors},
      {"y_Color_Choose", "y-Color", &ControllerState::y_color, nullptr},
      {"u_Color_Choose", "u-Color", &ControllerState::u_color, nullptr},
      {"zColor1", "z-Color", &ControllerState::z_color, &TForm1::ShowZColour},
      {"ref_Color_Choose", "ref-Color", &ControllerState::ref_color, nullptr},
      {"bgcolor1", "bg-color", &ControllerState::bg_color, nullptr},
      {"ResetPIDcolors", "Reset", nullptr, nullptr},
      {"Digit_Color_Choose", "Digit-color", &ControllerState::digit_color, nullptr},
      {"x_Color_Choose", "x-Color", &ControllerState::x_color, nullptr},
      {"form_Color_Choose", "form-Color", &ControllerState::window_color, &TForm1::ShowWindowColour},
  };
  for (const Entry& e : entries) {
    QAction* a = set->addAction(e.caption);
    a->setObjectName(e.name);
    // The only entry with no colour variable is "Reset", and it runs ResetPIDcolorsClick instead
    // of the chooser.
    if (e.variable) {
      connect(a, &QAction::triggered, this, Held([this, e] { ChooseColourFor(e.variable, e.shown); }));
    } else {
      connect(a, &QAction::triggered, this, Held([this] { ResetPIDcolorsClick(); }));
    }
  }
  // This adds an item with empty text that is connected to nothing.
  set->addAction(QString());  // the empty item, without action
  // The colour menu opens from a menu request on the PID bar button, at the point the signal
  // gives.
  connect(PIDbarButton, &ClickLabel::menuRequested, PIDcolorMenu,
          [this](const QPoint& at) { PIDcolorMenu->popup(at); });
}
