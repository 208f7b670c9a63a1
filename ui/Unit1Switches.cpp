// Operating mode switches: check boxes act on every change of their state,
// also when the program sets them, and never when set to the state they have.
#include "engine/ProcessModel.h"
#include "engine/SettingRules.h"
#include "ui/Unit1.h"

using namespace pidlab;

void TForm1::resetButtonClick() {
  ResetIntegral(*state_);
}

void TForm1::AWButtonClick() {
  SetAW(*state_, !state_->AW);
  ShowSwitchLamps();
}

void TForm1::AWClick() {
  NextAWMethod(*state_);
  AWButton->setText("AW" + QString::number(state_->AW_mode));
}

void TForm1::IntegButtonClick() {
  SetIntegration(*state_, !state_->Integration);
  ShowSwitchLamps();
}

void TForm1::AutoRefBoxClick(bool checked) {
  ControllerState& s = *state_;
  s.AutoRef = checked;
  if (!checked) return;
  // Each field is applied as soon as it is read: a field that does not parse
  // stops here with the earlier ones applied.
  const auto low = ReadReal(RefLowEdit);
  if (!low) return;
  s.ref_low = *low;
  const auto high = ReadReal(RefHighEdit);
  if (!high) return;
  s.ref_high = *high;
  const auto period = ReadReal(RefPeriodEdit);
  if (!period) return;
  SetRefPeriod(s, *period);
  RefPeriodEdit->setText(QString::number(s.ref_per));
}

void TForm1::SimuBoxClick(bool checked) {
  state_->Simulation = checked;
  if (checked && ApplyProcessFields()) Discretise(*state_);
}

void TForm1::ManualBoxClick(bool checked) {
  SetManual(*state_, checked);
  // Manual mode holds the output in force (a relay's level, too): the
  // field shows it, so that "u" does not jump the output to an old value.
  if (checked) ShowValue(umanEdit, state_->u_man);
}

void TForm1::uButtonClick() {
  if (!state_->Manual) return;  // the field is not even read outside manual mode
  const auto v = ReadReal(umanEdit);
  if (v) SetUMan(*state_, *v);
}

void TForm1::PWMBoxClick(bool checked) {
  state_->PWM = checked;
}

void TForm1::calibButtonClick() {
  Calibrate(*state_);
  ShowValue(krEdit, state_->kr);
}
