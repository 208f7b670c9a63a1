// Parameter entry: each button reads its field, applies the parameter's
// setting rule and shows what was stored. A field turns red when its text
// changes and black when the program has applied or written it.
#include <cstring>

#include "engine/NumberText.h"
#include "engine/ProcessModel.h"
#include "engine/SettingRules.h"
#include "ui/Unit1.h"

using namespace pidlab;

namespace {
const Colour kBlack = Rgb(0, 0, 0);
const Colour kRed = Rgb(255, 0, 0);
}  // namespace

// The text is parsed with the form's decimal separator. On failure the parser's message is shown
// and nullopt is returned, so callers leave the state untouched.
std::optional<double> TForm1::ReadReal(QLineEdit* field) {
  const Parsed<double> v = ParseReal(field->text().toStdString(), decimal_sep_);
  if (!v) {
    ShowMessage(QString::fromStdString(v.message));
    return std::nullopt;
  }
  return v.value;
}

// Integers are parsed without the decimal separator.
std::optional<int32_t> TForm1::ReadInteger(QLineEdit* field) {
  const Parsed<int32_t> v = ParseInteger(field->text().toStdString());
  if (!v) {
    ShowMessage(QString::fromStdString(v.message));
    return std::nullopt;
  }
  return v.value;
}

// While a process file is loaded, the process fields show "hidden" in place of the number.
void TForm1::ShowValue(QLineEdit* field, double v) {
  // Every way a value reaches a process field passes here: a loaded process
  // file's settings are the answer of an exercise.
  const bool hidden = loaded_process_ && ProcessFields().contains(field);
  SetFieldText(field, hidden ? QString("hidden") : Num(v));
  // Black has to come after the text is set: setting the text fires textChanged, and
  // WireFieldColours turns the field red on that.
  SetTextColour(field, kBlack);
}

QList<QLineEdit*> TForm1::ColouredFields() const {
  return {KEdit,    TiEdit,   TdEdit,   NEdit,       hEdit,       ToEdit,    k2Edit,   krEdit, Ty_Edit,
          Tu_Edit,  kmEdit,   T1Edit,   T2Edit,      tauEdit,     SigmaEdit, wnEdit,   zEdit,  alfaEdit,
          TrefEdit, TnumEdit, c_K_Edit, a_load_Edit, f_aggr_Edit, a_d_Edit,  e_d_Edit, sigEdit};
}

// RefreshChangedFields pairs entries by index, so the order here must stay the same between calls.
std::vector<std::pair<QLineEdit*, double>> TForm1::ParameterFieldValues() const {
  const ControllerState& s = *state_;
  return {
      {KEdit, s.K},
      {TiEdit, s.Ti},
      {TdEdit, s.Td},
      {NEdit, s.N},
      {hEdit, s.h},
      {ToEdit, s.To},
      {k2Edit, s.k2},
      {krEdit, s.kr},
      {Ty_Edit, s.Ty},
      {RefLowEdit, s.ref_low},
      {RefHighEdit, s.ref_high},
      {RefPeriodEdit, static_cast<double>(s.ref_per)},
      {loadEdit, s.load},
      {umanEdit, s.u_man},
      {kmEdit, s.km},
      {T1Edit, s.T1},
      {T2Edit, s.T2},
      {tauEdit, DeadTimeShown()},
      {SigmaEdit, s.sigma},
      {lev1Edit, s.lev1},
      {lev2Edit, s.lev2},
      {c_K_Edit, s.c_K},
      {f_aggr_Edit, s.f_aggr},
      {a_d_Edit, s.a_d},
      {e_d_Edit, s.e_d},
      {tscaleEdit, s.t_scale},
  };
}

void TForm1::RefreshParameterFields() {
  for (const auto& [field, value] : ParameterFieldValues()) ShowValue(field, value);
}

// Callers take ParameterFieldValues before a change and pass it in afterwards. Only the fields
// whose stored value differs are rewritten, and ShowValue turns them black.
void TForm1::RefreshChangedFields(const std::vector<std::pair<QLineEdit*, double>>& before) {
  const auto now = ParameterFieldValues();
  for (size_t i = 0; i < now.size() && i < before.size(); ++i) {
    // Bitwise, not ==: a -0 or a value that became NaN also counts as changed.
    if (std::memcmp(&now[i].second, &before[i].second, sizeof(double)) != 0)
      ShowValue(now[i].first, now[i].second);
  }
}

double TForm1::DeadTimeShown() const {
  return ShownDeadTime(*state_);
}

// Returns false on unreadable text, with the field left as typed. Otherwise the rule decides what
// is stored, and the field is marked applied.
bool TForm1::ApplyReal(QLineEdit* field, void (*rule)(ControllerState&, double),
                       double ControllerState::*shown) {
  const auto v = ReadReal(field);
  if (!v) return false;
  rule(*state_, *v);
  if (shown) SetFieldText(field, Num(state_.get()->*shown));  // a replaced value becomes visible
  SetTextColour(field, kBlack);
  return true;
}

bool TForm1::refButtonClick() {
  if (!ApplyReal(refEdit, SetRef)) return false;
  SetRefBar();
  return true;
}

bool TForm1::loadButtonClick() {
  return ApplyReal(loadEdit, SetLoad);
}

bool TForm1::KButtonClick() {
  return ApplyReal(KEdit, SetK);
}

bool TForm1::TiButtonClick() {
  const auto v = ReadReal(TiEdit);
  if (!v) return false;
  SetTi(*state_, *v);
  if (state_->Ti != *v) SetFieldText(TiEdit, Num(state_->Ti));  // shows the 1e8 that replaced it
  SetTextColour(TiEdit, kBlack);
  return true;
}

bool TForm1::TdButtonClick() {
  return ApplyReal(TdEdit, SetTd, &ControllerState::Td);
}
bool TForm1::NButtonClick() {
  return ApplyReal(NEdit, SetN, &ControllerState::N);
}

// The sampling timer restarts at the stored h. To and the shown dead time are rewritten from the
// state after h is applied.
bool TForm1::hButtonClick() {
  const double old_h = state_->h;
  if (!ApplyReal(hEdit, SetH, &ControllerState::h)) return false;
  Timer1->Start(state_->h);
  // Misses at the old h say nothing about the new one.
  if (state_->h != old_h) ClearMissedTicks();
  ShowValue(ToEdit, state_->To);
  ShowValue(tauEdit, DeadTimeShown());
  return true;
}

bool TForm1::ToButtonClick() {
  return ApplyReal(ToEdit, SetTo, &ControllerState::To);
}
bool TForm1::k2ButtonClick() {
  return ApplyReal(k2Edit, SetK2);
}
bool TForm1::krButtonClick() {
  return ApplyReal(krEdit, SetKr);
}
bool TForm1::Ty_ButtonClick() {
  return ApplyReal(Ty_Edit, SetTy, &ControllerState::Ty);
}
bool TForm1::Tu_ButtonClick() {
  return ApplyReal(Tu_Edit, SetTu, &ControllerState::Tu);
}
bool TForm1::kmButtonClick() {
  return ApplyReal(kmEdit, SetKm);
}
bool TForm1::T1ButtonClick() {
  return ApplyReal(T1Edit, SetT1, &ControllerState::T1);
}
bool TForm1::T2ButtonClick() {
  return ApplyReal(T2Edit, SetT2, &ControllerState::T2);
}

bool TForm1::tauButtonClick() {
  if (!ApplyReal(tauEdit, SetTau)) return false;
  // From kMaxDeadTimeSamples samples upward, the field shows DeadTimeShown instead of the typed
  // value.
  if (state_->tau_d >= kMaxDeadTimeSamples) ShowValue(tauEdit, DeadTimeShown());
  return true;
}

bool TForm1::SigmaButtonClick() {
  return ApplyReal(SigmaEdit, SetSigma);
}

// Unlike ApplyReal, no colour is set here. None of the integer fields is in ColouredFields.
bool TForm1::ApplyInteger(QLineEdit* field, void (*rule)(ControllerState&, int32_t),
                          int32_t ControllerState::*shown) {
  const auto v = ReadInteger(field);
  if (!v) return false;
  rule(*state_, *v);
  if (shown) field->setText(QString::number(state_.get()->*shown));  // a refused value returns to the old one
  return true;
}

bool TForm1::quantButtonClick() {
  return ApplyInteger(quantEdit, SetQuant, &ControllerState::quant);
}

bool TForm1::N_pwm_ButtonClick() {
  return ApplyInteger(N_pwm_Edit, SetNpwm);
}

bool TForm1::d_pwm_ButtonClick() {
  return ApplyInteger(d_pwm_Edit, SetDpwm, &ControllerState::d_pwm);
}

// The && chain stops at the first field that fails to read. For example, an unreadable Td leaves h
// and every later field unapplied, and the timer is not restarted.
bool TForm1::ApplyControllerFields() {
  return KButtonClick() && TiButtonClick() && TdButtonClick() && hButtonClick() && NButtonClick() &&
         ToButtonClick() && k2ButtonClick() && krButtonClick() && Ty_ButtonClick() && Tu_ButtonClick();
}

bool TForm1::ApplyProcessFields() {
  return kmButtonClick() && T1ButtonClick() && T2ButtonClick() && tauButtonClick();
}

void TForm1::SetParamButtonClick() {
  ApplyControllerFields();
}

void TForm1::SetProcParButtonClick() {
  // The model is discretised only after all four process fields have been applied.
  if (ApplyProcessFields()) Discretise(*state_);
}

void TForm1::WireFieldColours() {
  for (QLineEdit* field : ColouredFields()) {
    // Any edit, whether by the user or by the program, turns the field red. Code that writes a
    // field sets it black afterwards.
    connect(field, &QLineEdit::textChanged, this, [field] { SetTextColour(field, kRed); });
  }
}
