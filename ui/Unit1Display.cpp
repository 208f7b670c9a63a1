// Bars, lamps, read-outs and the variable list.
#include "engine/NumberText.h"
#include "ui/ChartWidget.h"
#include "ui/Indicators.h"
#include "ui/StripChart.h"
#include "ui/Unit1.h"

using namespace pidlab;

namespace {

void Place(ColourBox* bar, const BarSpan& span) {
  bar->setGeometry(bar->x(), span.top, bar->width(), span.height);
}

void SetLetterStyle(QLabel* letter, bool bold, bool underline) {
  QFont f = letter->font();
  if (f.bold() == bold && f.underline() == underline) return;
  f.setBold(bold);
  f.setUnderline(underline);
  letter->setFont(f);
  letter->adjustSize();
}

void SetLetterColour(QLabel* letter, Colour c) {
  QPalette pal = letter->palette();
  pal.setColor(QPalette::WindowText, ToQColor(c));
  letter->setPalette(pal);
}

}  // namespace

void TForm1::SetRefBar() {
  Place(refBar, ReferenceBar(state_->ref, state_->bar_bottom));
}

void TForm1::Timer2Timer() {
  const ControllerState& s = *state_;
  yBar->SetColour(s.y_color);
  yBar->SetTextColour(s.y_color);
  Place(yBar, MeasurementBar(s.y_f, s.bar_bottom));
}

void TForm1::PID_BarTimer() {
  const ControllerState& s = *state_;
  if (!s.bars_on) return;
  const PidBars b = PidBarLayout(s.u_P, s.u_I, s.u_D);
  if (!b.update) return;
  Place(DBar, b.D);
  Place(PBar, b.P);
  Place(IBar, b.I);
  SetLetterStyle(P_label, false, b.underline_P);
  SetLetterStyle(I_label, false, b.underline_I);
  SetLetterStyle(D_label, false, b.underline_D);
}

void TForm1::refBar1MouseDown(int y) {
  ControllerState& s = *state_;
  refBar->SetColour(s.ref_color);
  refBar->SetTextColour(s.ref_color);
  const ReferencePress p = ReferenceFromPress(refBar1->y(), y, s.bar_bottom);
  Place(refBar, p.bar);
  s.ref = p.ref;
  SetFieldText(refEdit, Num(s.ref));
}

void TForm1::PIDbarButtonClick() {
  ControllerState& s = *state_;
  s.bars_on = !s.bars_on;
  if (s.bars_on) {
    ApplyBarColors();
    for (ColourBox* b : {PBar, IBar, DBar}) b->show();
  } else {
    for (QLabel* l : {P_label, I_label, D_label}) {
      SetLetterColour(l, Rgb(0, 0, 0));
      SetLetterStyle(l, false, false);
    }
    for (ColourBox* b : {PBar, IBar, DBar}) b->hide();
  }
  PIDbarButton->raise();
}

void TForm1::ApplyBarColors() {
  const ControllerState& s = *state_;
  const std::pair<ColourBox*, QLabel*> pairs[] = {{PBar, P_label}, {IBar, I_label}, {DBar, D_label}};
  const Colour colours[] = {s.P_color, s.I_color, s.D_color};
  for (int i = 0; i < 3; ++i) {
    pairs[i].first->SetColour(colours[i]);
    pairs[i].first->SetTextColour(colours[i]);
    SetLetterColour(pairs[i].second, colours[i]);
  }
}

void TForm1::UpdateVarList(const TickValues& tv) {
  const auto lines = VarListLines(*state_, tv, decimal_sep_);
  for (int i = 0; i < 13; ++i) {
    QListWidgetItem* item = VarBox->item(i);
    const QString text = QString::fromStdString(lines[i]);
    if (item->text() != text) item->setText(text);
  }
}

void TForm1::ClearChart() {
  chart_->ClearChart(state_->bg_color);
  PlotWin->Refresh(QRect(QPoint(0, 0), PlotWin->size()));
}

void TForm1::ShowSwitchLamps() {
  const ControllerState& s = *state_;
  const Colour silver = Rgb(192, 192, 192);
  const Colour aw = s.AW ? Rgb(238, 255, 0) : silver;
  const Colour integ = s.Integration ? Rgb(255, 170, 0) : silver;
  AW->SetColour(aw);
  AW->SetTextColour(aw);
  Integ->SetColour(integ);
  Integ->SetTextColour(integ);
}
