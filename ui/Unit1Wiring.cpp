// Every control's event to its handler. Each handler runs with the loop
// held between two ticks (Held), so it changes the loop's state whole.
#include "ui/Unit1.h"

// The three local helpers differ only in the signal they adapt: click connects a button's clicked,
// held wraps a parameterless handler for any other signal, and held_bool forwards a checkbox's new
// state.
void TForm1::WireControls() {
  // Each handler is passed as a TForm1 member-function pointer and called on this inside the Held
  // wrapper, so every button handler runs with the loop held.
  auto click = [this](QPushButton* b, auto handler) {
    connect(b, &QPushButton::clicked, this, Held([this, handler] { (this->*handler)(); }));
  };
  auto held = [this](auto handler) { return Held([this, handler] { (this->*handler)(); }); };
  // Held takes a parameterless callable, so toggled's bool gets its own lambda that takes the same
  // hold by hand.
  auto held_bool = [this](void (TForm1::*handler)(bool)) {
    return [this, handler](bool on) {
      // The LoopHold is a local, so it is released only when the lambda returns, after the handler
      // has finished with the new state.
      const LoopHold hold(*this);
      (this->*handler)(on);
    };
  };
  // Parameter entry
  click(refButton, &TForm1::refButtonClick);
  click(loadButton, &TForm1::loadButtonClick);
  click(KButton, &TForm1::KButtonClick);
  click(TiButton, &TForm1::TiButtonClick);
  click(TdButton, &TForm1::TdButtonClick);
  click(NButton, &TForm1::NButtonClick);
  click(hButton, &TForm1::hButtonClick);
  click(ToButton, &TForm1::ToButtonClick);
  click(k2Button, &TForm1::k2ButtonClick);
  click(krButton, &TForm1::krButtonClick);
  click(Ty_Button, &TForm1::Ty_ButtonClick);
  click(Tu_Button, &TForm1::Tu_ButtonClick);
  click(kmButton, &TForm1::kmButtonClick);
  click(T1Button, &TForm1::T1ButtonClick);
  click(T2Button, &TForm1::T2ButtonClick);
  click(tauButton, &TForm1::tauButtonClick);
  click(ProcessKindButton, &TForm1::ProcessKindClick);
  click(SigmaButton, &TForm1::SigmaButtonClick);
  click(quantButton, &TForm1::quantButtonClick);
  click(N_pwm_Button, &TForm1::N_pwm_ButtonClick);
  click(d_pwm_Button, &TForm1::d_pwm_ButtonClick);
  click(SetParamButton, &TForm1::SetParamButtonClick);
  click(SetProcParButton, &TForm1::SetProcParButtonClick);
  WireFieldColours();

  // Mode switches
  click(resetButton, &TForm1::resetButtonClick);
  click(AWButton, &TForm1::AWButtonClick);
  click(IntegButton, &TForm1::IntegButtonClick);
  click(uButton, &TForm1::uButtonClick);
  click(calibButton, &TForm1::calibButtonClick);
  connect(AW, &ColourBox::clicked, this, held(&TForm1::AWClick));
  connect(Integ, &ColourBox::clicked, this, held(&TForm1::AWClick));
  // toggled fires on every change of state, by the operator or the program,
  // and not when a box is set to the state it already has.
  connect(AutoRefBox, &QCheckBox::toggled, this, held_bool(&TForm1::AutoRefBoxClick));
  connect(SimuBox, &QCheckBox::toggled, this, held_bool(&TForm1::SimuBoxClick));
  connect(ManualBox, &QCheckBox::toggled, this, held_bool(&TForm1::ManualBoxClick));
  connect(PWMBox, &QCheckBox::toggled, this, held_bool(&TForm1::PWMBoxClick));

  // Bars, lamps and the chart
  connect(refBar1, &ColourBox::pressed, this, [this](int y) {
    // pressed carries the y position, which Held cannot pass on, so this lambda takes the hold
    // itself, as held_bool does.
    const LoopHold hold(*this);
    refBar1MouseDown(y);
  });
  connect(PIDbarButton, &ClickLabel::clicked, this, held(&TForm1::PIDbarButtonClick));
  connect(PlotOnOff, &ColourBox::clicked, this, held(&TForm1::PlotOnOffClick));
  connect(PlotOnOff, &ColourBox::doubleClicked, this, held(&TForm1::OneShotClick));
  click(tzeroButton, &TForm1::tzeroButtonClick);
  click(tscaleButton, &TForm1::tscaleButtonClick);
  connect(PlotX_label, &ClickLabel::clicked, this, held(&TForm1::PlotX_labelClick));
  connect(zLabel, &ClickLabel::clicked, this, held(&TForm1::zLabelClick));
  connect(P_plot, &ClickLabel::clicked, this, held(&TForm1::P_plotClick));
  connect(I_plot, &ClickLabel::clicked, this, held(&TForm1::I_plotClick));
  connect(D_plot, &ClickLabel::clicked, this, held(&TForm1::D_plotClick));

  // The file, tuning, judging, relay, identify and process controls are connected in their own
  // methods, after the controls above.
  WireFileControls();
  WireTuningControls();
  WireJudgeMenus();
  WireRelayMenu();
  WireIdentifyMenu();
  WireProcessMenu();
}
